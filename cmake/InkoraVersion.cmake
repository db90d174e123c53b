# Every binary and library carries a version string that can be read from the file without loading it:
# a marker followed by the version, in a section of its own.
set(INKORA_VERSION_STRING ${PROJECT_VERSION})
function(inkora_embed_version target)
    target_compile_definitions(${target} PRIVATE INKORA_VERSION="${INKORA_VERSION_STRING}")
endfunction()
