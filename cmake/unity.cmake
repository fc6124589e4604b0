# Unity builds (CMAKE_UNITY_BUILD, on in the presets but dev): each target's sources compiled a
# few at a time as one file, so that the headers they share are read and compiled once a batch.
# A source whose names at namespace scope (in an unnamed namespace, or `static`) clash with
# another source's of the same target is compiled on its own: it is listed here.
set(korvane_unity_alone
  play/resume.cpp            # Options(), as play/sweep_runs.cpp has its own
  sweep/locked_file.cpp      # CreateNew, a constant here and a function of sweep/system.hpp
  tests/model/change_step_test.cpp  # Actor, as tests/model/move_step_test.cpp has its own
  tests/ui/repeat_run_test.cpp      # names GoogleTest's testing:: inside namespace korvane, where
                                    # the fixtures' korvane::testing would hide it
  tests/model/checkpoint_test.cpp   # its Cell, a name another file of the suite takes otherwise
  tests/play/run_checkpoint_test.cpp  # Keeper, as another file of the suite has its own
  tests/model/golden_test.cpp       # Options(rounds, mode), where other files call the table's Options()
  tests/model/measures_test.cpp     # its Grid, where another file of the suite uses a Grid of its own
)
# The model's own sources stay one file each: they are what every run's speed comes from, and a
# unity batch changes what the compiler inlines there (the software type's arithmetic ran a
# quarter slower from a unity-built model library).
set_target_properties(korvane_model PROPERTIES UNITY_BUILD OFF)

# Included after the folders are added; a folder that this build does not add is left out.
get_property(korvane_folders DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
foreach(source IN LISTS korvane_unity_alone)
  # The property belongs to the folder whose CMakeLists.txt names the source: the nearest above.
  get_filename_component(folder ${PROJECT_SOURCE_DIR}/${source} DIRECTORY)
  while(NOT EXISTS ${folder}/CMakeLists.txt)
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
  if(folder IN_LIST korvane_folders)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${source} DIRECTORY ${folder}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endforeach()
