# Install rules: the library, its headers under include/vantor/ (included as "scene/Vantor.h"),
# a CMake package (find_package(Vantor) gives Vantor::vantor) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VANTOR_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/vantor)
foreach(folder IN LISTS VANTOR_FOLDERS)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/${folder}/ DESTINATION ${VANTOR_INCLUDE_DIR}/${folder}
          FILES_MATCHING PATTERN "*.h")
endforeach()

set_target_properties(vantor_static PROPERTIES EXPORT_NAME vantor_static)
install(TARGETS vantor_static vantor EXPORT VantorTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(VANTOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vantor)
install(EXPORT VantorTargets NAMESPACE Vantor:: DESTINATION ${VANTOR_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VantorConfig.cmake.in
  ${CMAKE_BINARY_DIR}/VantorConfig.cmake INSTALL_DESTINATION ${VANTOR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VantorConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VantorConfig.cmake ${CMAKE_BINARY_DIR}/VantorConfigVersion.cmake
        DESTINATION ${VANTOR_CMAKE_DIR})

configure_file(${CMAKE_SOURCE_DIR}/cmake/vantor.pc.in ${CMAKE_BINARY_DIR}/vantor.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vantor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
