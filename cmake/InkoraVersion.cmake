# Every binary and library carries its version in the file itself, as an ELF note that the About box reads
# without loading the file (src/shell/FileVersion).
set(INKORA_VERSION_STRING ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionNote.cpp.in ${CMAKE_BINARY_DIR}/generated/VersionNote.cpp @ONLY)

# The note is compiled into the target itself: an object of a static library that nothing refers to would
# not be linked.
function(inkora_embed_version target)
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/VersionNote.cpp)
endfunction()
