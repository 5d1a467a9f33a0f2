# Makes the fuzz targets' seed folders under OUTPUT from the build's program folder and the
# sources. Run as: cmake -DMAKEDB=<makedb> -DPROGRAM_DIR=<dir> -DSOURCE_DIR=<dir> -DOUTPUT=<dir> -P MakeSeeds.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT}/data ${OUTPUT}/template ${OUTPUT}/exchange ${OUTPUT}/staging)

# Data files: the empty template database as it is, and the template with each seed's statements.
file(COPY_FILE ${PROGRAM_DIR}/templates/data_tpl.dat ${OUTPUT}/data/empty.3zk)
file(GLOB sql_seeds ${SOURCE_DIR}/fuzz/seeds/data/*.sql)
foreach(sql ${sql_seeds})
  get_filename_component(name ${sql} NAME_WLE)
  execute_process(COMMAND ${MAKEDB} ${OUTPUT}/data/${name}.3zk
      ${SOURCE_DIR}/db/work_schema.sql ${SOURCE_DIR}/db/work_data.sql ${sql}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Cannot make the seed ${name}.3zk")
  endif()
endforeach()
# The archive the program saves: the database as the entry "db.3zk".
file(COPY_FILE ${OUTPUT}/data/company.3zk ${OUTPUT}/staging/db.3zk)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT}/data/company.3zz --format=zip db.3zk
  WORKING_DIRECTORY ${OUTPUT}/staging RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Cannot make the seed company.3zz")
endif()

# Workbook templates: each packed file, and its parts as the list the target packs itself.
file(GLOB template_dirs LIST_DIRECTORIES true ${SOURCE_DIR}/templates/*)
set(index 0)
foreach(dir ${template_dirs})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(name ${dir} NAME)
  math(EXPR index "${index} + 1")
  file(COPY_FILE "${PROGRAM_DIR}/templates/${name}.xdt" ${OUTPUT}/template/template${index}.xdt)
  file(GLOB_RECURSE parts RELATIVE ${dir} ${dir}/*)
  list(SORT parts)
  set(list_text "")
  foreach(part ${parts})
    file(READ "${dir}/${part}" body)
    string(APPEND list_text "=== ${part}\n${body}")
    if(NOT body MATCHES "\n$")
      string(APPEND list_text "\n")
    endif()
  endforeach()
  file(WRITE ${OUTPUT}/template/template${index}.parts "${list_text}")
endforeach()

# Exchange files: the example and the small hand-made ones.
file(COPY_FILE ${SOURCE_DIR}/examples/example.xml ${OUTPUT}/exchange/example.xml)
file(GLOB xml_seeds ${SOURCE_DIR}/fuzz/seeds/exchange/*.xml)
file(COPY ${xml_seeds} DESTINATION ${OUTPUT}/exchange)
file(REMOVE_RECURSE ${OUTPUT}/staging)
