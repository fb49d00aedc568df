# The print fonts: copies of Noto Serif CJK SC (regular and bold) whose PDF text layer reads
# back as what was printed (see tools/printfont.py), made at build time with fontTools into
# <build>/fonts and installed into /usr/share/gdzc/fonts.
find_program(GDZC_FONTTOOLS_PYTHON python3 HINTS /usr/bin)
execute_process(COMMAND ${GDZC_FONTTOOLS_PYTHON} -c "import fontTools"
                RESULT_VARIABLE GDZC_FONTTOOLS_MISSING OUTPUT_QUIET ERROR_QUIET)
if(GDZC_FONTTOOLS_MISSING)
    message(FATAL_ERROR "The print font needs Python's fontTools (Debian package fonttools)")
endif()
set(GDZC_PRINT_FONT_FAMILY "GDZC Print Serif SC")
set(GDZC_PRINT_FONT_DIR ${CMAKE_BINARY_DIR}/fonts)
set(GDZC_PRINT_FONTS)
foreach(weight Regular Bold)
    find_file(GDZC_SERIF_CJK_${weight} NotoSerifCJK-${weight}.ttc
              PATHS /usr/share/fonts/opentype/noto /usr/share/fonts/opentype/noto-cjk
              REQUIRED)
    string(TOLOWER ${weight} lower)
    set(out ${GDZC_PRINT_FONT_DIR}/gdzc-print-serif-${lower}.otf)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${GDZC_PRINT_FONT_DIR}
        COMMAND ${GDZC_FONTTOOLS_PYTHON} ${CMAKE_SOURCE_DIR}/tools/printfont.py
                ${GDZC_SERIF_CJK_${weight}} ${out} --face "Noto Serif CJK SC"
                --family "${GDZC_PRINT_FONT_FAMILY}"
        DEPENDS ${CMAKE_SOURCE_DIR}/tools/printfont.py ${GDZC_SERIF_CJK_${weight}}
        COMMENT "Making the print font (${weight})" VERBATIM)
    list(APPEND GDZC_PRINT_FONTS ${out})
endforeach()
add_custom_target(gdzc-print-fonts ALL DEPENDS ${GDZC_PRINT_FONTS})
install(FILES ${GDZC_PRINT_FONTS} DESTINATION usr/share/gdzc/fonts)

# The painter's library: looks for the copies beside the program and, run from the build tree
# (tests, benchmarks), in the build's fonts folder.
function(gdzc_use_print_fonts target)
    target_compile_definitions(${target} PRIVATE GDZC_PRINT_FONT_DIR="${GDZC_PRINT_FONT_DIR}")
    add_dependencies(${target} gdzc-print-fonts)
endfunction()
