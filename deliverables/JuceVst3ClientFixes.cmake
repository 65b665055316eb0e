# Two fixes to Debian's JUCE 7.0.5 VST3 client, both of which JUCE 8's client has:
# - Closing one editor detached every other open editor from the host's run loop: the client kept
#   one registration per view but removed all of a run loop's when a view went, and a host hands
#   every view the same run loop. Now a view that goes takes its own registration only.
# - Every process call copied each input bus's channel mapping, which holds a vector: one
#   allocation and release on the audio thread. Now the mapping is read in place.
# At configure time the two files are copied from the installed JUCE into the build tree and edited
# there (CMake reads them without their carriage returns: `diff --strip-trailing-cr` shows just the
# edits); only the VST3 client compiles from the copies. The standalone program, the tests and the
# host check compile JUCE as installed. With ZORV_JUCE_VST3_CLIENT_FIXES=OFF the VST3 client
# compiles unchanged too, to see what a check finds in JUCE's own client.
option(ZORV_JUCE_VST3_CLIENT_FIXES "Compile the VST3 client from copies of JUCE 7.0.5's files with our two fixes" ON)

# Replaces the one place `old` stands in `text_var` (the copy of `file`) with `new`. An edit that
# does not stand there exactly once would leave the fix out or put it where it does not belong, so
# configure stops. (The message starts with a space: CMake then prints it on one line.)
function(zorv_juce_edit text_var file name old new)
    string(FIND "${${text_var}}" "${old}" first)
    string(FIND "${${text_var}}" "${old}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR " JUCE ${JUCE_VERSION}: the VST3 client fix \"${name}\" does not match ${file} exactly once")
    endif()
    string(REPLACE "${old}" "${new}" edited "${${text_var}}")
    set(${text_var} "${edited}" PARENT_SCOPE)
endfunction()

# Writes the copy only when its text changed, so a configure does not rebuild the client.
function(zorv_juce_write_copy path text)
    if(EXISTS "${path}")
        file(READ "${path}" before)
        if(before STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE "${path}" "${text}")
endfunction()

# Points `plugin_target`'s VST3 client at the edited copies.
function(zorv_fix_juce_vst3_client plugin_target)
    if(NOT ZORV_JUCE_VST3_CLIENT_FIXES)
        message(STATUS "ZORV_JUCE_VST3_CLIENT_FIXES is OFF: JUCE's VST3 client compiles unchanged")
        return()
    endif()
    if(NOT JUCE_VERSION VERSION_EQUAL 7.0.5)
        message(STATUS "JUCE ${JUCE_VERSION}: JUCE's VST3 client compiles unchanged (our two fixes are for 7.0.5)")
        return()
    endif()

    get_target_property(modules juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    set(copies "${CMAKE_CURRENT_BINARY_DIR}/juce-vst3-client")
    set(wrapper juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
    set(common juce_audio_processors/format_types/juce_VST3Common.h)

    file(READ "${modules}/${wrapper}" text)
    zorv_juce_edit(text ${wrapper} "one run-loop registration per view"
        [==[refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });]==]
        [==[refreshAttachedEventLoop ([this, runLoop]
            {
                // This view's registration only: the other views may share the run loop.
                const auto registration = hostRunLoops.find (runLoop);

                if (registration != hostRunLoops.end())
                    hostRunLoops.erase (registration);
            });]==])
    zorv_juce_write_copy("${copies}/${wrapper}" "${text}")

    file(READ "${modules}/${common}" text)
    zorv_juce_edit(text ${common} "input mapping read in place"
        [==[const auto mapping = map[busIndex];]==]
        [==[const auto& mapping = map[busIndex]; // a copy would allocate on the audio thread]==])
    zorv_juce_write_copy("${copies}/${common}" "${text}")

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${modules}/${wrapper}" "${modules}/${common}")

    # JUCE's VST3 unit only includes the wrapper, so the wrapper's copy takes its place.
    set(unit "${modules}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources "${unit}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR " JUCE ${JUCE_VERSION}: juce_audio_plugin_client_VST3 does not compile ${unit}")
    endif()
    list(REMOVE_ITEM sources "${unit}")
    list(APPEND sources "${copies}/${wrapper}")
    set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${sources}")

    # The copy of juce_VST3Common.h comes before the installed one, for this target only; the
    # wrapper's own relative includes ("../utility/...") still find the installed files.
    target_include_directories(${plugin_target}_VST3 BEFORE PRIVATE "${copies}")
    set_source_files_properties("${copies}/${wrapper}" PROPERTIES
        COMPILE_OPTIONS "-iquote;${modules}/juce_audio_plugin_client/VST3")
    message(STATUS "JUCE ${JUCE_VERSION}: the VST3 client compiles from ${copies} with our two fixes")
endfunction()
