# Texture packs: the rules, the import on disk, and the launcher panel.
kvr_add_test(texture_rules_test SOURCES mods/texture_rules_test.cpp LABELS mods)
kvr_add_test(texture_import_test SOURCES mods/texture_import_test.cpp LABELS mods)
if(NOT WIN32)
  kvr_add_test(texture_faults_posix_test SOURCES mods/texture_faults_posix_test.cpp LABELS mods)
endif()
