# Which desktop the program takes, asked for by name (ZAZ_DESKTOP) or not, where every
# desktop it could take refuses: the refusal shows which ones were tried. Nothing is there
# to open, so nothing is started.
#   cmake -DPROGRAM=<zaz> -DWAYLAND=ON|OFF -P check_desktop_choice.cmake
#   cmake -DPROGRAM=<zaz.exe> -DRUN=<wine-run.sh> -DWINDOWS=ON -P check_desktop_choice.cmake
set(no_wayland /nonexistent/zaz-no-compositor)
set(no_x :64999)
set(wayland_refusal "cannot connect to the Wayland compositor \"${no_wayland}\"")
set(x11_refusal "cannot open display \"${no_x}\"")

# case: the variable=value asked (- for none); what stderr must be, whole (or ^a pattern$)
if(WINDOWS)
  # The names are Windows' own; ZAZ_WIN32_PATH is their old spelling.
  set(cases
      "ZAZ_DESKTOP=nonsense|^zaz: ZAZ_DESKTOP is \"nonsense\", not one of layered \\([^\n]*\\), screen \\([^\n]*\\)\r?\n$"
      "ZAZ_DESKTOP=x11|^zaz: ZAZ_DESKTOP is \"x11\", not one of [^\n]*\r?\n$"
      "ZAZ_WIN32_PATH=nonsense|^zaz: ZAZ_WIN32_PATH is \"nonsense\", not one of layered [^\n]*\r?\n$")
elseif(WAYLAND)
  set(cases
    "-|zaz: ${wayland_refusal}, and ${x11_refusal}\n"
    "ZAZ_DESKTOP=x11|zaz: ${x11_refusal}\n"
    "ZAZ_DESKTOP=nonsense|^zaz: ZAZ_DESKTOP is \"nonsense\", not one of [^\n]*x11 \\([^\n]*\n$"
    "ZAZ_DESKTOP=layered|^zaz: ZAZ_DESKTOP is \"layered\", not one of [^\n]*\n$"
    "ZAZ_DESKTOP=wayland|zaz: ${wayland_refusal}\n")
else()
  set(cases
    "-|zaz: this zaz was built without Wayland, and ${x11_refusal}\n"
    "ZAZ_DESKTOP=x11|zaz: ${x11_refusal}\n"
    "ZAZ_DESKTOP=wayland|^zaz: ZAZ_DESKTOP is \"wayland\", not one of x11 [^\n]*\n$")
endif()

set(failed "")
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} asked)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${case}" ${from} -1 expected)
  set(env --unset=ZAZ_DESKTOP --unset=ZAZ_WIN32_PATH)
  if(NOT WINDOWS)
    list(APPEND env WAYLAND_DISPLAY=${no_wayland} DISPLAY=${no_x})
  endif()
  if(NOT asked STREQUAL "-")
    list(APPEND env ${asked})
  endif()
  # wine-run.sh gives the program's stderr on its stdout, after the program ends.
  if(RUN)
    set(output OUTPUT_VARIABLE said)
  else()
    set(output OUTPUT_QUIET)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${RUN} ${PROGRAM}
                  RESULT_VARIABLE status ERROR_VARIABLE said ${output} TIMEOUT 60)
  if(RUN AND status EQUAL 77)
    message(STATUS "skipped: ${RUN} has no Wine to run ${PROGRAM} in")  # tests/require_tools.sh
    return()
  endif()
  if(expected MATCHES "^\\^")
    if(NOT said MATCHES "${expected}")
      string(APPEND failed "${asked}: said \"${said}\", not matching ${expected}\n")
    endif()
  elseif(NOT said STREQUAL expected)
    string(APPEND failed "${asked}: said \"${said}\", not \"${expected}\"\n")
  endif()
  if(NOT status EQUAL 1)
    string(APPEND failed "${asked}: status ${status}, not 1\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
list(LENGTH cases n)
message(STATUS "the desktop chosen as asked in ${n} cases")
