#pragma once

#include <clocale>
#include <locale>
#include <ostream>
#include <stdexcept>
#include <string>

// The process's locales as a host or another plug-in in it may set them: ones that write numbers
// with a decimal comma. A ScopedLocale puts a row's locales in place and, when it goes, the ones
// that were there before.
namespace commalocales
{
// A decimal comma and a point between thousands, with no system locale behind it, so it can
// always be had.
struct CommaPunctuation final : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

struct Row
{
    const char* name;
    // A system locale set through both setlocale and the C++ global locale; null for the C locale
    // with the comma punctuation as the C++ global locale only.
    const char* systemLocale;
};

inline void PrintTo (const Row& row, std::ostream* out)
{
    *out << row.name;
}

inline const Row rows[] = {
    {"CommaPunctuation", nullptr},
    {"sv_SE", "sv_SE.UTF-8"},
};

class ScopedLocale
{
public:
    // A system locale that is not installed throws, so a row that cannot be had fails.
    explicit ScopedLocale (const Row& row) : cBefore (std::setlocale (LC_ALL, nullptr)), cppBefore (std::locale())
    {
        if (row.systemLocale == nullptr)
        {
            std::locale::global (std::locale (std::locale::classic(), new CommaPunctuation));
            return;
        }
        const auto system = [&row]
        {
            try
            {
                return std::locale (row.systemLocale);
            }
            catch (const std::runtime_error&)
            {
                throw std::runtime_error (std::string ("the locale ") + row.systemLocale +
                                          " is not installed (make test generates it with locale-gen)");
            }
        }();
        std::setlocale (LC_ALL, row.systemLocale);
        std::locale::global (system);
    }

    ~ScopedLocale()
    {
        std::locale::global (cppBefore);
        std::setlocale (LC_ALL, cBefore.c_str());
    }

    ScopedLocale (const ScopedLocale&) = delete;
    ScopedLocale& operator= (const ScopedLocale&) = delete;

private:
    const std::string cBefore;
    const std::locale cppBefore;
};
} // namespace commalocales
