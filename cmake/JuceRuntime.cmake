# JUCE is used in two halves:
#  - header targets (br_juce_core, br_juce_full) that the project's libraries
#    compile against, and
#  - runtime libraries (br_juce_core_rt, br_juce_full_rt) holding the compiled
#    module sources, linked only by executables (tests, tools, benchmarks).
# The VST3 plug-in compiles the modules into its own shared code, so every
# final binary holds exactly one copy of JUCE.

# JUCE settings shared by every target that sees JUCE headers.
add_library(br_juce_config INTERFACE)
target_compile_definitions(br_juce_config INTERFACE
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

function(br_add_juce_runtime name)
    add_library(${name}_rt STATIC)
    target_link_libraries(${name}_rt
        PRIVATE ${ARGN}
        PUBLIC br_juce_config)
    # JUCE's module sources are not held to the project's warning flags.
    set_target_properties(${name}_rt PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${name}_rt PRIVATE -w)
    target_include_directories(${name}_rt INTERFACE
        $<TARGET_PROPERTY:${name}_rt,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name}_rt INTERFACE
        $<TARGET_PROPERTY:${name}_rt,COMPILE_DEFINITIONS>)

    add_library(${name} INTERFACE)
    target_include_directories(${name} SYSTEM INTERFACE
        $<TARGET_PROPERTY:${name}_rt,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE
        $<TARGET_PROPERTY:${name}_rt,COMPILE_DEFINITIONS>)
endfunction()

# Core half: no GUI, no plug-in code (the effect library's log settings, the
# reverb benchmark's yardstick).
br_add_juce_runtime(br_juce_core
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_audio_basics)

# Full half: everything the processor, the editor and the tools need.
br_add_juce_runtime(br_juce_full
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_audio_basics
    juce::juce_audio_formats juce::juce_audio_processors juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra)
# Debian's JUCE decodes images with the system libpng and libjpeg.
target_link_libraries(br_juce_full_rt PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
