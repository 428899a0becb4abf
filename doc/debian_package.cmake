# Run by cpack on the staged tree before it packs it (CPACK_PRE_BUILD_SCRIPTS): the man page
# compressed as Debian wants it, and the licence in the copyright file only. A plain
# cmake --install keeps both as they are.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
foreach(file IN ITEMS "${CPACK_KALDO_MAN_PAGE}" "${CPACK_KALDO_LICENSE}")
    if(NOT EXISTS "${root}/${file}")
        message(FATAL_ERROR "not staged: ${root}/${file}")
    endif()
endforeach()
# -n: no name and no time in the header, so the same page gives the same bytes.
execute_process(COMMAND "${CPACK_KALDO_GZIP}" -9nf "${root}/${CPACK_KALDO_MAN_PAGE}"
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${root}/${CPACK_KALDO_LICENSE}")
