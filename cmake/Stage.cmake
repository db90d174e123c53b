# Lays out the program folder under ${INKORA_STAGE_DIR} from data/: choice.ini, Language/ and one work folder
# per machine type. Work-folder files are templates; @MACHINE_TYPE@ and friends are filled in per type.
set(INKORA_DATA_DIR ${CMAKE_SOURCE_DIR}/data)

function(inkora_stage_program_folder)
    file(MAKE_DIRECTORY ${INKORA_STAGE_DIR})
    configure_file(${INKORA_DATA_DIR}/choice.ini ${INKORA_STAGE_DIR}/choice.ini COPYONLY)
    file(GLOB language_files ${INKORA_DATA_DIR}/Language/*.ini)
    foreach(f ${language_files})
        get_filename_component(name ${f} NAME)
        configure_file(${f} ${INKORA_STAGE_DIR}/Language/${name} COPYONLY)
    endforeach()
    set(index 0)
    foreach(MACHINE_TYPE ${INKORA_MACHINE_TYPES})
        math(EXPR index "${index} + 1")
        math(EXPR MACHINE_PRODUCT_ID "22016 + ${index}") # 0x5600 + n: one product id per machine type
        set(dest ${INKORA_STAGE_DIR}/${MACHINE_TYPE})
        file(GLOB_RECURSE templates RELATIVE ${INKORA_DATA_DIR}/workdir/template
             ${INKORA_DATA_DIR}/workdir/template/*)
        foreach(t ${templates})
            configure_file(${INKORA_DATA_DIR}/workdir/template/${t} ${dest}/${t} @ONLY)
        endforeach()
        file(MAKE_DIRECTORY ${dest}/HotFolder ${dest}/Output)
    endforeach()
endfunction()

inkora_stage_program_folder()
