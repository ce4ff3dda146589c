# The shipped setup is the first thing every user downloads, so its code is
# built for size, except where it is hot (decompression, MD5). Unused sections
# are dropped at link time. Tests link the same libraries and so test the code
# that ships.
set(PRODUCT_LIBRARIES sys log_core setup_log uilib pugixml net_core net archive download apk emulator setup_core)
set(_release $<NOT:$<CONFIG:Debug>>)
set(SIZE_FLAGS $<${_release}:-Os> -ffunction-sections -fdata-sections)
set(HOT_FLAGS $<${_release}:-O2> -ffunction-sections -fdata-sections)

foreach(_t ${PRODUCT_LIBRARIES} setup setup_signed setup_signed2)
  target_compile_options(${_t} PRIVATE ${SIZE_FLAGS})
endforeach()
# Per-file options come after the target's, so these win. In UnRAR the
# decompressors, checksums and the data path between them are hot: built for
# size they unpack about half as fast again; the rest (headers, names, the DLL
# interface) runs once per entry.
set_source_files_properties(${CMAKE_SOURCE_DIR}/net/MD5Checksum.cpp
  TARGET_DIRECTORY net_core PROPERTIES COMPILE_OPTIONS "${HOT_FLAGS}")
target_compile_options(unrar PRIVATE ${SIZE_FLAGS})
set(UNRAR_HOT_SOURCES unpack crc blake2s hash getbits rarvm rdwrfn)
list(TRANSFORM UNRAR_HOT_SOURCES REPLACE "(.+)" "${UNRAR_SRC}/\\1.cpp")
set_source_files_properties(${UNRAR_HOT_SOURCES} TARGET_DIRECTORY unrar PROPERTIES COMPILE_OPTIONS "${HOT_FLAGS}")

target_link_options(setup PRIVATE -Wl,--gc-sections)
target_link_options(setup_signed PRIVATE -Wl,--gc-sections)
target_link_options(setup_signed2 PRIVATE -Wl,--gc-sections)
# The map feeds the size table of the benchmark (bench/size_table.py).
target_link_options(setup PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/bin/setup.map)

