# The Wayland idle source: the standard idle notifier, or KDE's older one, which wlroots
# compositors of Debian 12 (sway 1.7) offer alone. KDE's XML is kept in protocols/, so the
# program builds without plasma-wayland-protocols.
zaz_wayland_protocol(zaz_wayland_idle_protocols
                     ${ZAZ_WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml
                     ${CMAKE_CURRENT_SOURCE_DIR}/protocols/idle.xml)
add_library(zaz_wayland_idle STATIC wayland_idle.cpp)
target_link_libraries(zaz_wayland_idle PUBLIC zaz_wayland_idle_protocols)
# Only the tests inhibit idling (a window that plays a video, as it were).
zaz_wayland_protocol(zaz_wayland_inhibit_protocols
                     ${ZAZ_WAYLAND_PROTOCOLS_DIR}/unstable/idle-inhibit/idle-inhibit-unstable-v1.xml)
