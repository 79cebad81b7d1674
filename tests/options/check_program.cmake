# What the program links: nothing of the code only the tests use (xdg-shell's windows, the
# virtual pointer, KWin's fake input, wayland-server); xdg-output, which places the outputs,
# is the program's own.
#   cmake -DPROGRAM=<zaz> -P check_program.cmake
execute_process(COMMAND nm ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n ]*(xdg_wm_base|xdg_surface|xdg_toplevel|xdg_popup|xdg_positioner|zwlr_virtual_pointer|org_kde_kwin_fake_input|wl_display_create|wl_global_create)[^\n ]*"
       test_code "${symbols}")
if(test_code)
  list(REMOVE_DUPLICATES test_code)
  message(FATAL_ERROR "zaz links code only the tests use: ${test_code}")
endif()
execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "libwayland-server")
  message(FATAL_ERROR "zaz needs libwayland-server")
endif()
message(STATUS "zaz links no test code")
