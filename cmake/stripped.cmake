# A shipped program carries no debug sections and no symbol table: they go to
# PROGRAM.debug next to it, which the program names (with its checksum) in its
# .gnu_debuglink section, so a debugger loads it and a crash address in the
# shipped program can still be resolved. objcopy writes a PE header of its own;
# SOURCE_DATE_EPOCH gives it the linker's zero time instead of the current one.
#
# Everything is compiled with line tables (-g1: functions and source lines, no
# variables), which do not change the code, so that the debug file resolves a
# crash address in our own code to its source line.
add_compile_options(-g1)

function(vt_ship_stripped target)
    set(program $<TARGET_FILE:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
                ${CMAKE_OBJCOPY} --only-keep-debug ${program} ${program}.debug
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
                ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${program}.debug ${program}
        COMMENT "Stripping ${target}: its debug information goes to ${target}.exe.debug"
        VERBATIM)
endfunction()
