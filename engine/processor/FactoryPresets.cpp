/*
 * Holds the 34 factory presets as one constant table that getFactoryPresets hands out by
 * reference. Each entry gives a category and a name, four shapes and the globals, in the field
 * order of FactoryPreset. Effects and conditions are written with the local enum names, whose
 * values are the choice indices of the effect and condition parameters. Shapes a preset does not
 * use are the switched-off filler shape. The table is built at compile time and sits in static
 * storage, so nothing runs at startup and the reference it gives stays valid for the whole
 * program.
 */
#include "FactoryPresets.h"

namespace
{
// Effect numbers, as the effect chooser lists them.
enum : int
{
    // Pop is 0, the first entry of effectChoices ("POP"). Each following name counts up by one in
    // the order of that list, so the enum and the list must change together or every preset's
    // effect shifts by one.
    Pop,
    // 1, listed as SKÄR; used in presets such as Wah-maskin, Flenk-hack and Ventilen.
    Skar,
    // 2; also the default effect of the second shape parameter (fxDefaults in
    // createParameterLayout).
    Stutt,
    // 3; the default effect of the third shape parameter.
    Krasch,
    // 4; the default effect of the fourth shape parameter.
    Kam,
    // 5; among the most used effects in the table, often as a second or third shape.
    Tyst,
    // 6; each preset that uses it gives it two or three corners and a length of at least 0.7.
    Tejpstopp,
    // 7, listed as BAKLÄNGES; appears only in Fyra varv minne, Bandsallad and Linjärt mot kick.
    Baklanges,
    // 8, the last value, matching the 0..8 range noted for PresetShape::fx; used in Pratande
    // former, Sakta förfall and Linjärt mot kick.
    Frys
};

// Condition numbers: "ALLTID", "1:2", "2:2", "1:4", "2:4", "3:4", "4:4", "FYLL", "EJ FYLL", "GRANNE".
enum : int
{
    // 0, the default of every shape's condition parameter and the condition of the filler shape;
    // most shapes in the table use it.
    Alltid,
    // 1, "1:2"; used in Marmorkulor and Bandsallad.
    C1av2,
    // 2, "2:2"; used in Fyra varv minne and Bandsallad.
    C2av2,
    // 3, "1:4"; used in Sakta förfall and Linjärt mot kick.
    C1av4,
    // 4, "2:4"; used by the tape-stop shape of Zörven kör över.
    C2av4,
    // 5, "3:4"; the count must stay in step with conditionChoices so that the values after it keep
    // their indices.
    C3av4,
    // 6, "4:4"; used by the reverse shape of Fyra varv minne.
    C4av4,
    // 7, "FYLL"; appears only in Zorvbrytaren, on its second and third shapes.
    Fyll,
    // 8, "EJ FYLL"; appears only on the first shape of Zorvbrytaren, next to its two Fyll shapes.
    EjFyll,
    // 9, the last value, matching the 0..9 range noted for PresetShape::cond; used on three shapes
    // of Pratande former and one of Zörven kör över.
    Granne
};

// Every shape a preset leaves unused.
constexpr PresetShape filler{false, Pop, 4, 0.0f, 0.0f, 0.5f, 0.5f, 0.3f, Alltid};

// clang-format off
// Shape fields: on, effect, corners, turn in degrees, spin, depth, tone, length, condition.
// Globals: takt index, svang, kaos, makro, linjar, loop index, dejavu, zorvfyll index, kspar, pump.
constexpr std::array<FactoryPreset, numFactoryPresets> presetTable { {
    // 0
    { "FUNK", "Femkantig funk",
      { { true, Pop, 5, 0.0f, 0.0f, 0.8f, 0.62f, 0.45f, Alltid },
        { true, Tyst, 8, 22.0f, 0.0f, 0.55f, 0.5f, 0.25f, Alltid },
        filler,
        filler },
      1, 0.45f, 0.0f, 0.5f, false, 0, 0.0f, 0, false, 0.0f },
    // 1
    { "FUNK", "Gummiband",
      { { true, Pop, 3, 0.0f, 0.0f, 0.9f, 0.55f, 0.7f, Alltid },
        { true, Pop, 4, 45.0f, 0.0f, 0.6f, 0.8f, 0.3f, Alltid },
        { true, Tyst, 16, 0.0f, 0.0f, 0.3f, 0.5f, 0.2f, Alltid },
        filler },
      1, 0.55f, 0.05f, 0.5f, false, 0, 0.0f, 0, false, 0.0f },
    // 2
    { "FUNK", "Wah-maskin",
      { { true, Pop, 6, 30.0f, 0.2f, 0.85f, 0.7f, 0.55f, Alltid },
        { true, Skar, 5, 0.0f, 0.0f, 0.5f, 0.35f, 0.35f, Alltid },
        filler,
        filler },
      1, 0.35f, 0.0f, 0.55f, false, 0, 0.0f, 0, false, 0.0f },
    // 3
    { "FUNK", "Sjuan svajar",
      { { true, Pop, 7, 0.0f, 0.0f, 0.8f, 0.5f, 0.5f, Alltid },
        { true, Stutt, 4, 90.0f, 0.0f, 0.6f, 0.25f, 0.4f, Alltid },
        filler,
        filler },
      1, 0.3f, 0.0f, 0.5f, false, 0, 0.0f, 0, false, 0.0f },
    // 4
    { "FUNK", "Kliande ghost",
      { { true, Tyst, 12, 15.0f, 0.0f, 0.6f, 0.5f, 0.3f, Alltid },
        { true, Pop, 3, 0.0f, 0.0f, 0.9f, 0.45f, 0.65f, Alltid },
        { true, Krasch, 5, 72.0f, 0.0f, 0.35f, 0.5f, 0.3f, Alltid },
        filler },
      1, 0.6f, 0.08f, 0.5f, false, 0, 0.0f, 0, false, 0.0f },
    // 5
    { "FUNK", "Studsboll",
      { { true, Pop, 4, 0.0f, -0.3f, 0.9f, 0.85f, 0.25f, Alltid },
        { true, Pop, 5, 36.0f, 0.3f, 0.7f, 0.4f, 0.4f, Alltid },
        filler,
        filler },
      1, 0.4f, 0.0f, 0.5f, false, 0, 0.0f, 0, false, 0.0f },
    // 6
    { u8"STÖK", "Kugghjul",
      { { true, Stutt, 5, 0.0f, 0.0f, 0.9f, 0.25f, 0.5f, Alltid },
        { true, Krasch, 7, 25.0f, 0.0f, 0.7f, 0.65f, 0.4f, Alltid },
        { true, Pop, 3, 60.0f, 0.2f, 0.8f, 0.6f, 0.4f, Alltid },
        filler },
      1, 0.2f, 0.25f, 0.6f, false, 0, 0.0f, 0, false, 0.0f },
    // 7
    { u8"STÖK", u8"Spånkross",
      { { true, Krasch, 9, 0.0f, 0.0f, 0.85f, 0.8f, 0.35f, Alltid },
        { true, Stutt, 4, 45.0f, 0.4f, 0.8f, 0.0f, 0.6f, Alltid },
        filler,
        filler },
      1, 0.1f, 0.35f, 0.65f, false, 0, 0.0f, 0, false, 0.0f },
    // 8
    { u8"STÖK", "Glappkontakt",
      { { true, Tyst, 11, 0.0f, 0.5f, 0.9f, 0.5f, 0.2f, Alltid },
        { true, Stutt, 6, 20.0f, -0.4f, 0.7f, 0.5f, 0.45f, Alltid },
        { true, Kam, 5, 70.0f, 0.0f, 0.6f, 0.4f, 0.4f, Alltid },
        filler },
      1, 0.15f, 0.4f, 0.65f, false, 0, 0.0f, 0, false, 0.0f },
    // 9
    { u8"STÖK", u8"Zörven går",
      { { true, Pop, 7, 0.0f, 0.6f, 0.9f, 0.7f, 0.3f, Alltid },
        { true, Kam, 5, 0.0f, -0.6f, 0.75f, 0.55f, 0.35f, Alltid },
        { true, Krasch, 3, 40.0f, 0.3f, 0.6f, 0.7f, 0.5f, Alltid },
        { true, Stutt, 9, 0.0f, 0.0f, 0.5f, 0.25f, 0.3f, Alltid } },
      1, 0.2f, 0.45f, 0.75f, false, 0, 0.0f, 0, false, 0.0f },
    // 10
    { u8"STÖK", "Bitsmulor",
      { { true, Krasch, 16, 0.0f, 0.0f, 0.55f, 0.85f, 0.4f, Alltid },
        { true, Stutt, 3, 15.0f, 0.0f, 0.85f, 0.5f, 0.55f, Alltid },
        filler,
        filler },
      1, 0.0f, 0.3f, 0.55f, false, 0, 0.0f, 0, false, 0.0f },
    // 11
    { u8"STÖK", "Totalhaveri",
      { { true, Stutt, 13, 0.0f, 1.0f, 0.9f, 0.0f, 0.5f, Alltid },
        { true, Krasch, 7, 0.0f, -1.0f, 0.8f, 0.9f, 0.4f, Alltid },
        { true, Pop, 5, 0.0f, 0.5f, 0.9f, 0.8f, 0.3f, Alltid },
        { true, Kam, 11, 0.0f, -0.5f, 0.7f, 0.7f, 0.3f, Alltid } },
      1, 0.3f, 0.7f, 0.9f, false, 0, 0.0f, 0, false, 0.0f },
    // 12
    { u8"LINJÄRT", "Flenk-hack",
      { { true, Pop, 4, 0.0f, 0.0f, 0.9f, 0.5f, 0.6f, Alltid },
        { true, Skar, 6, 0.0f, 0.0f, 0.7f, 0.5f, 0.5f, Alltid },
        { true, Tyst, 5, 0.0f, 0.0f, 0.7f, 0.5f, 0.5f, Alltid },
        filler },
      1, 0.35f, 0.0f, 0.5f, true, 0, 0.0f, 0, false, 0.0f },
    // 13
    { u8"LINJÄRT", "Trappsteg",
      { { true, Pop, 3, 0.0f, 0.0f, 0.9f, 0.4f, 0.7f, Alltid },
        { true, Pop, 5, 0.0f, 0.0f, 0.8f, 0.7f, 0.6f, Alltid },
        { true, Pop, 7, 0.0f, 0.0f, 0.7f, 0.9f, 0.5f, Alltid },
        filler },
      1, 0.2f, 0.0f, 0.5f, true, 0, 0.0f, 0, false, 0.0f },
    // 14
    { u8"LINJÄRT", "Pingis",
      { { true, Stutt, 4, 0.0f, 0.0f, 0.85f, 0.25f, 0.6f, Alltid },
        { true, Pop, 6, 30.0f, 0.0f, 0.85f, 0.6f, 0.5f, Alltid },
        filler,
        filler },
      1, 0.25f, 0.05f, 0.5f, true, 0, 0.0f, 0, false, 0.0f },
    // 15
    { u8"LINJÄRT", "Snubbelband",
      { { true, Pop, 5, 0.0f, 0.25f, 0.85f, 0.5f, 0.6f, Alltid },
        { true, Krasch, 7, 0.0f, 0.0f, 0.75f, 0.6f, 0.5f, Alltid },
        { true, Tyst, 9, 0.0f, -0.25f, 0.6f, 0.5f, 0.5f, Alltid },
        { true, Skar, 3, 0.0f, 0.0f, 0.6f, 0.5f, 0.5f, Alltid } },
      1, 0.3f, 0.15f, 0.55f, true, 0, 0.0f, 0, false, 0.0f },
    // 16
    { u8"LINJÄRT", "Morse",
      { { true, Tyst, 7, 0.0f, 0.0f, 0.95f, 0.5f, 0.7f, Alltid },
        { true, Stutt, 5, 0.0f, 0.0f, 0.8f, 0.0f, 0.6f, Alltid },
        filler,
        filler },
      1, 0.0f, 0.1f, 0.5f, true, 0, 0.0f, 0, false, 0.0f },
    // 17
    { u8"LINJÄRT", "Fyrfaldig",
      { { true, Pop, 4, 0.0f, 0.0f, 0.9f, 0.6f, 0.6f, Alltid },
        { true, Kam, 6, 0.0f, 0.0f, 0.7f, 0.45f, 0.5f, Alltid },
        { true, Stutt, 5, 0.0f, 0.0f, 0.7f, 0.25f, 0.5f, Alltid },
        { true, Krasch, 3, 0.0f, 0.0f, 0.6f, 0.7f, 0.5f, Alltid } },
      2, 0.2f, 0.1f, 0.55f, true, 0, 0.0f, 0, false, 0.0f },
    // 18
    { "FABRIK", "Presslinje",
      { { true, Kam, 4, 45.0f, 0.0f, 0.8f, 0.2f, 0.5f, Alltid },
        { true, Pop, 16, 0.0f, 0.0f, 0.4f, 0.75f, 0.2f, Alltid },
        filler,
        filler },
      1, 0.0f, 0.0f, 0.55f, false, 0, 0.0f, 0, false, 0.0f },
    // 19
    { "FABRIK", "Svarven",
      { { true, Pop, 6, 0.0f, 0.8f, 0.85f, 0.65f, 0.35f, Alltid },
        { true, Kam, 3, 0.0f, -0.5f, 0.7f, 0.35f, 0.6f, Alltid },
        filler,
        filler },
      2, 0.0f, 0.1f, 0.6f, false, 0, 0.0f, 0, false, 0.0f },
    // 20
    { "FABRIK", u8"Plåtregn",
      { { true, Kam, 9, 0.0f, 0.2f, 0.75f, 0.75f, 0.3f, Alltid },
        { true, Kam, 7, 20.0f, -0.2f, 0.65f, 0.55f, 0.3f, Alltid },
        { true, Tyst, 4, 45.0f, 0.0f, 0.4f, 0.5f, 0.2f, Alltid },
        filler },
      1, 0.1f, 0.2f, 0.6f, false, 0, 0.0f, 0, false, 0.0f },
    // 21
    { "FABRIK", "Ventilen",
      { { true, Skar, 4, 45.0f, 0.0f, 0.9f, 0.6f, 0.6f, Alltid },
        { true, Pop, 3, 0.0f, 0.0f, 0.6f, 0.3f, 0.8f, Alltid },
        filler,
        filler },
      1, 0.0f, 0.0f, 0.5f, false, 0, 0.0f, 0, false, 0.0f },
    // 22
    { "FABRIK", "Kompressorn",
      { { true, Tyst, 4, 45.0f, 0.0f, 0.85f, 0.5f, 0.55f, Alltid },
        { true, Krasch, 8, 0.0f, 0.0f, 0.4f, 0.5f, 0.3f, Alltid },
        filler,
        filler },
      1, 0.0f, 0.0f, 0.5f, false, 0, 0.0f, 0, false, 0.0f },
    // 23
    { "FABRIK", u8"Långa skiftet",
      { { true, Pop, 11, 0.0f, 0.3f, 0.8f, 0.6f, 0.4f, Alltid },
        { true, Kam, 7, 0.0f, -0.3f, 0.6f, 0.4f, 0.5f, Alltid },
        { true, Stutt, 5, 0.0f, 0.0f, 0.5f, 0.5f, 0.4f, Alltid },
        filler },
      3, 0.15f, 0.15f, 0.6f, false, 0, 0.0f, 0, false, 0.0f },
    // 24
    { u8"DÉJÀ VU", "Marmorkulor",
      { { true, Pop, 7, 0.0f, 0.0f, 0.85f, 0.6f, 0.45f, Alltid },
        { true, Stutt, 5, 30.0f, 0.0f, 0.75f, 0.25f, 0.4f, Alltid },
        { true, Krasch, 9, 0.0f, 0.0f, 0.5f, 0.6f, 0.3f, C1av2 },
        filler },
      1, 0.25f, 0.55f, 0.6f, false, 2, 0.9f, 0, false, 0.0f },
    // 25
    { u8"DÉJÀ VU", "Fyra varv minne",
      { { true, Pop, 5, 0.0f, 0.2f, 0.85f, 0.55f, 0.5f, Alltid },
        { true, Baklanges, 4, 45.0f, 0.0f, 0.8f, 0.5f, 0.6f, C4av4 },
        { true, Kam, 7, 0.0f, 0.0f, 0.6f, 0.45f, 0.4f, C2av2 },
        filler },
      1, 0.3f, 0.5f, 0.6f, false, 3, 0.85f, 3, false, 0.0f },
    // 26
    { u8"DÉJÀ VU", "Pratande former",
      { { true, Pop, 4, 0.0f, 0.0f, 0.9f, 0.6f, 0.5f, Alltid },
        { true, Stutt, 7, 0.0f, 0.0f, 0.8f, 0.0f, 0.5f, Granne },
        { true, Krasch, 5, 0.0f, 0.0f, 0.7f, 0.7f, 0.4f, Granne },
        { true, Frys, 3, 0.0f, 0.0f, 0.6f, 0.4f, 0.6f, Granne } },
      1, 0.2f, 0.4f, 0.55f, false, 2, 0.8f, 0, false, 0.0f },
    // 27
    { u8"DÉJÀ VU", "Zorvbrytaren",
      { { true, Pop, 4, 45.0f, 0.0f, 0.8f, 0.5f, 0.5f, EjFyll },
        { true, Tejpstopp, 2, 0.0f, 0.0f, 0.9f, 0.4f, 0.9f, Fyll },
        { true, Stutt, 8, 0.0f, 0.0f, 0.85f, 0.0f, 0.5f, Fyll },
        { true, Skar, 5, 0.0f, 0.0f, 0.6f, 0.5f, 0.4f, Alltid } },
      1, 0.25f, 0.3f, 0.55f, false, 2, 0.7f, 2, false, 0.0f },
    // 28
    { u8"DÉJÀ VU", u8"Sakta förfall",
      { { true, Kam, 9, 0.0f, 0.3f, 0.7f, 0.55f, 0.35f, Alltid },
        { true, Pop, 5, 0.0f, 0.0f, 0.85f, 0.65f, 0.4f, Alltid },
        { true, Frys, 3, 30.0f, 0.0f, 0.7f, 0.6f, 0.5f, C1av4 },
        filler },
      2, 0.15f, 0.6f, 0.65f, false, 5, 0.6f, 4, false, 0.0f },
    // 29
    { u8"DÉJÀ VU", "Bandsallad",
      { { true, Tejpstopp, 3, 0.0f, 0.0f, 0.85f, 0.3f, 0.7f, Alltid },
        { true, Baklanges, 5, 20.0f, 0.0f, 0.8f, 0.25f, 0.5f, C1av2 },
        { true, Stutt, 7, 0.0f, -0.3f, 0.7f, 0.0f, 0.4f, C2av2 },
        filler },
      1, 0.2f, 0.45f, 0.6f, true, 2, 0.85f, 3, false, 0.0f },
    // 30
    { "KICKEN STYR", "Runt kicken",
      { { true, Stutt, 7, 0.0f, 0.0f, 0.9f, 0.25f, 0.5f, Alltid },
        { true, Pop, 5, 0.0f, 0.0f, 0.85f, 0.6f, 0.45f, Alltid },
        { true, Krasch, 9, 0.0f, 0.0f, 0.7f, 0.65f, 0.4f, Alltid },
        filler },
      1, 0.25f, 0.35f, 0.6f, false, 2, 0.7f, 0, true, 0.6f },
    // 31
    { "KICKEN STYR", u8"Pumpzörv",
      { { true, Pop, 8, 0.0f, 0.0f, 0.9f, 0.7f, 0.6f, Alltid },
        { true, Kam, 5, 0.0f, 0.2f, 0.7f, 0.5f, 0.4f, Alltid },
        filler,
        filler },
      1, 0.3f, 0.2f, 0.6f, false, 2, 0.8f, 0, false, 1.0f },
    // 32
    { "KICKEN STYR", u8"Linjärt mot kick",
      { { true, Pop, 5, 0.0f, 0.0f, 0.9f, 0.55f, 0.6f, Alltid },
        { true, Baklanges, 7, 0.0f, 0.0f, 0.8f, 0.25f, 0.5f, Alltid },
        { true, Tyst, 4, 22.0f, 0.0f, 0.7f, 0.5f, 0.4f, Alltid },
        { true, Frys, 3, 0.0f, 0.0f, 0.6f, 0.5f, 0.5f, C1av4 } },
      1, 0.35f, 0.3f, 0.55f, true, 2, 0.75f, 3, true, 0.4f },
    // 33
    { "KICKEN STYR", u8"Zörven kör över",
      { { true, Stutt, 11, 0.0f, 0.5f, 0.9f, 0.0f, 0.4f, Alltid },
        { true, Krasch, 7, 0.0f, -0.4f, 0.8f, 0.8f, 0.4f, Alltid },
        { true, Tejpstopp, 2, 45.0f, 0.0f, 0.9f, 0.5f, 0.9f, C2av4 },
        { true, Pop, 5, 0.0f, 0.0f, 0.9f, 0.75f, 0.35f, Granne } },
      1, 0.3f, 0.6f, 0.8f, false, 3, 0.8f, 2, true, 0.8f },
} };
// clang-format on
} // namespace

// The array must hold exactly numFactoryPresets entries. Too many initializers fail to compile,
// but too few would leave the trailing presets value-initialized with null category and name
// pointers. Adding a preset therefore means raising numFactoryPresets with it.
const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets()
{
    // Takt, loop and zorvfyll are indices into rateChoices, loopChoices and phraseFillChoices. For
    // example, Fyrfaldig's takt 2 is "2 takter", and Sakta förfall's loop 5 and zorvfyll 4 are "16
    // varv" and "var 16:e takt". Turns are stored in degrees, while a shape's rot parameter runs
    // 0..1 and shows its value times 360. A 45 degree turn therefore matches a rot of 0.125, shown
    // as 45°.
    return presetTable;
}
