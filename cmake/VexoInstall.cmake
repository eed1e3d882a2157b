# What `cmake --install <tree> --prefix <dir>` puts into <dir>: the capture program, the
# import program Harvester and the quick-start guide in bin/ with everything they read
# beside themselves (translations in lang/, the 3D stage's Data/, the licence pages, the
# compass clips and the firmware window's sound, each installed by the folder that makes
# it), our shared libraries in lib/, the sample recording in the shipped-data folder
# (share/ beside bin/, as in the build tree), and the desktop entry, icon and MIME type.
# Style sheets and pictures are compiled into the programs.
include_guard(GLOBAL)

set(VS_DESKTOP_ID "example.tavrel.VexoSorbel")
set(VS_RECORDING_MIME "application/x-vexo-recording")

# Called once every target is known (top CMakeLists.txt).
function(vs_install_programs)
  set(programs)
  foreach(p VexoSorbel Harvester wizard)
    if(TARGET ${p})
      list(APPEND programs ${p})
    endif()
  endforeach()
  if(NOT programs)
    return()
  endif()
  # Our shared libraries, except those only tests, tools and benchmarks use.
  get_property(libs GLOBAL PROPERTY VS_LIBRARY_TARGETS)
  set(shipped)
  foreach(t IN LISTS libs)
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH rel ${VS_ROOT} ${dir})
    if(type STREQUAL "SHARED_LIBRARY" AND NOT rel MATCHES "^(tests|tools|bench|fuzz)(/|$)")
      list(APPEND shipped ${t})
    endif()
  endforeach()
  # Programs find our libraries in ../lib; the libraries find each other beside themselves.
  set_target_properties(${programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  if(shipped)
    set_target_properties(${shipped} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  install(TARGETS ${programs} RUNTIME DESTINATION bin)
  if(shipped)
    install(TARGETS ${shipped} LIBRARY DESTINATION lib)
  endif()
endfunction()

# The sample recording the first start copies into the user's "Motion Files".
set(vs_sample_dir "${CMAKE_BINARY_DIR}/share/Tavrel/Vexo Sorbel/motionfiles")
install(FILES "${vs_sample_dir}/Sample_202601010000.raw" "${vs_sample_dir}/Sample_202601010000.xml"
  DESTINATION "share/Tavrel/Vexo Sorbel/motionfiles")

# Desktop entry, icon and the recordings' MIME type (recognised by the "KVRW" header, so
# other ".raw" files stay with the types that claim them).
install(FILES ${VS_ROOT}/resources/app/src/icon.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME ${VS_DESKTOP_ID}.svg)
install(FILES ${CMAKE_BINARY_DIR}/tree/resources/app/gen/pic/Vexo.png
  DESTINATION share/icons/hicolor/64x64/apps RENAME ${VS_DESKTOP_ID}.png)
configure_file(${VS_ROOT}/resources/desktop/vexosorbel-mime.xml.in
  ${CMAKE_BINARY_DIR}/desktop/${VS_DESKTOP_ID}.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/desktop/${VS_DESKTOP_ID}.xml DESTINATION share/mime/packages)
# The entry names the program by its installed path, known only when installing (`--prefix`
# may differ from the configured prefix): cmake/VexoInstallDesktop.cmake writes it then.
set(VS_INSTALLED_PROGRAM "@VS_INSTALLED_PROGRAM@")
configure_file(${VS_ROOT}/resources/desktop/vexosorbel.desktop.in
  ${CMAKE_BINARY_DIR}/desktop/${VS_DESKTOP_ID}.desktop.in @ONLY)
install(CODE "set(VS_DESKTOP_TEMPLATE \"${CMAKE_BINARY_DIR}/desktop/${VS_DESKTOP_ID}.desktop.in\")
set(VS_DESKTOP_FILE \"share/applications/${VS_DESKTOP_ID}.desktop\")")
install(SCRIPT ${VS_ROOT}/cmake/VexoInstallDesktop.cmake)
