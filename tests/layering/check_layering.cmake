# Fails when the program's rooms (app/, sprite/, modes/, vcl/) include a backend or a
# desktop system's header, or when one backend includes another. The rooms see the port
# (platform/port.h) and nothing under it; backends may share the rooms beside them
# (platform/common/, overlay/, hosted/, posix/, text/).
#   cmake -DROOT=<source tree> -P check_layering.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

set(backends sim x11 win32 wayland gnome)
set(system_headers "X11/|xcb/|wayland-|[Ww]indows\\.h|winuser\\.h|wingdi\\.h|mmsystem\\.h")
set(faults "")

function(includes_of file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

foreach(room app sprite modes vcl)
  file(GLOB_RECURSE sources ${ROOT}/${room}/*.h ${ROOT}/${room}/*.cpp)
  foreach(file ${sources})
    includes_of(${file} lines)
    foreach(line ${lines})
      if(line MATCHES "[<\"]platform/" AND NOT line MATCHES "[<\"]platform/port\\.h[>\"]")
        list(APPEND faults "${file}: ${line} (the program sees only the port)")
      elseif(line MATCHES "[<\"](${system_headers})")
        list(APPEND faults "${file}: ${line} (a desktop system's header)")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(backend ${backends})
  file(GLOB_RECURSE sources ${ROOT}/platform/${backend}/*.h ${ROOT}/platform/${backend}/*.cpp)
  foreach(file ${sources})
    includes_of(${file} lines)
    foreach(line ${lines})
      foreach(other ${backends})
        if(NOT other STREQUAL backend AND line MATCHES "[<\"]platform/${other}/")
          list(APPEND faults "${file}: ${line} (one backend includes another)")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "layering broken:\n  ${text}")
endif()
message(STATUS "layering kept")
