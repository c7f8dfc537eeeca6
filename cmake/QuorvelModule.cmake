# quorvel_module(NAME): one static library per subsystem folder, made of every
# .cpp file below it (new files are picked up on the next build).
set(QV_MODULE_TARGETS "")

function(quorvel_module name)
  set(dir "${CMAKE_SOURCE_DIR}/${name}")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  # A folder below with build rules of its own makes something apart (such as
  # a module loaded at run time): its files stay out of the subsystem's library.
  file(GLOB_RECURSE own_rules CONFIGURE_DEPENDS "${dir}/*/CMakeLists.txt")
  set(apart "")
  foreach(rules IN LISTS own_rules)
    get_filename_component(sub "${rules}" DIRECTORY)
    list(APPEND apart "${sub}")
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  set(target "qv_${name}")
  # An empty folder still gets its library, so the first file added to it is
  # picked up without touching the build files.
  set(stub "${CMAKE_BINARY_DIR}/generated/stub_${name}.cpp")
  file(WRITE "${stub}" "// ${name}\n")
  add_library(${target} STATIC ${srcs} "${stub}")
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  # libcurl is opened when a download first needs it: its headers only.
  target_include_directories(${target} PUBLIC $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
  # So are the ODBC, MariaDB and LDAP libraries, by the first client that needs
  # them (platform/OdbcLibrary, MariaDbLibrary, LdapLibrary).
  target_include_directories(${target} PUBLIC
    $<TARGET_PROPERTY:PkgConfig::ODBC,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:PkgConfig::MARIADB,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PUBLIC
    QV_PRODUCT_NAME="${QV_PRODUCT_NAME}"
    QV_PROGRAM_NAME="${QV_PROGRAM_NAME}"
    QV_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${target} PUBLIC
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::DBus
    SQLite::SQLite3
    PkgConfig::TINYXML2 PkgConfig::HIDAPI
    ${RESOLV_LIB} Threads::Threads ${CMAKE_DL_LIBS})
  # The Qt and standard headers every subsystem includes are compiled once.
  if(name STREQUAL "platform")
    target_precompile_headers(${target} PRIVATE
      <QString> <QStringList> <QByteArray> <QVariant> <QObject> <QWidget> <QDialog> <QPainter> <QImage>
      <functional> <memory> <string> <vector> <map> <mutex>)
  else()
    target_precompile_headers(${target} REUSE_FROM qv_platform)
  endif()
  if(EXISTS "${dir}/CMakeLists.txt")
    add_subdirectory("${dir}")
  endif()
  foreach(sub IN LISTS apart)
    add_subdirectory("${sub}")
  endforeach()
  set(targets ${QV_MODULE_TARGETS})
  list(APPEND targets ${target})
  set(QV_MODULE_TARGETS "${targets}" PARENT_SCOPE)
endfunction()

# quorvel_add_subfolders(): adds every folder below the current one that has
# build rules of its own.
function(quorvel_add_subfolders)
  file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(child IN LISTS children)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
