# Configures the project afresh in a folder of its own with the options a packager or a user
# might give, and checks what the build makes of them:
#   cmake -DROOT=<source> -DWORK=<folder> -P check_options.cmake
# - ZAZ_WAYLAND=ON without ZAZ_X11 is no Wayland backend, and the configure says so;
# - a packager's own _FORTIFY_SOURCE in CMAKE_CXX_FLAGS is the only one on the compile lines;
# - without one, the build adds its own.
function(configure name out)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${ROOT} -B ${dir} -G Ninja -DZAZ_TESTS=OFF
                          -DZAZ_BENCH=OFF -DCMAKE_BUILD_TYPE=Release ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: the configure failed:\n${output}")
  endif()
  file(READ ${dir}/compile_commands.json commands)
  set(${out} "${output}" PARENT_SCOPE)
  set(${out}_commands "${commands}" PARENT_SCOPE)
endfunction()

configure(no_x11 plain -DZAZ_X11=OFF -DZAZ_WAYLAND=ON)
if(NOT plain MATCHES "X11 backend OFF, Wayland backend OFF")
  message(FATAL_ERROR "ZAZ_WAYLAND=ON without ZAZ_X11 was taken:\n${plain}")
endif()
if(NOT plain_commands MATCHES "-D_FORTIFY_SOURCE=2")
  message(FATAL_ERROR "no -D_FORTIFY_SOURCE=2 where the packager set none")
endif()

configure(packager own -DZAZ_X11=OFF "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=3")
string(REGEX MATCHALL "_FORTIFY_SOURCE=[0-9]" levels "${own_commands}")
list(REMOVE_DUPLICATES levels)
if(NOT levels STREQUAL "_FORTIFY_SOURCE=3")
  message(FATAL_ERROR "the packager's _FORTIFY_SOURCE=3 met others: ${levels}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "options kept")
