# Installs the build into a temporary root and checks that the install rules put every file
# where the Debian package and the program expect it. Run by ctest:
#   cmake -DBUILD=<build dir> -DROOT=<scratch dir> -P InstallCheck.cmake
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${ROOT}/usr
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(expected
  usr/bin/tavrin usr/bin/tavrin-admin usr/bin/tavrin-analyze usr/bin/tavrin-devsim
  usr/bin/tavrin-measure usr/bin/tavrin-normranges usr/bin/tavrin-report
  "usr/share/tavrin/factory/system/minmax/default"
  "usr/share/tavrin/factory/system/minmax/В покое.mnx"
  "usr/share/tavrin/factory/system/minmax/В покое_percentiles.xls"
  usr/share/applications/tavrin.desktop
  usr/share/metainfo/tavrin.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/tavrin.svg
  usr/share/icons/hicolor/256x256/apps/tavrin.png
  usr/share/man/man1/tavrin.1.gz usr/share/man/man1/tavrin-admin.1.gz usr/share/man/man1/tavrin-analyze.1.gz
  usr/share/man/man1/tavrin-devsim.1.gz usr/share/man/man1/tavrin-measure.1.gz
  usr/share/man/man1/tavrin-normranges.1.gz usr/share/man/man1/tavrin-report.1.gz
  usr/share/doc/tavrin/copyright usr/share/doc/tavrin/changelog.gz)
set(missing "")
foreach(f IN LISTS expected)
  if(NOT EXISTS "${ROOT}/${f}")
    list(APPEND missing "${f}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
# The installed program runs from its new place.
execute_process(COMMAND ${ROOT}/usr/bin/tavrin --version OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^tavrin [0-9]")
  message(FATAL_ERROR "installed tavrin --version: ${rc} ${out}")
endif()
file(REMOVE_RECURSE ${ROOT})
