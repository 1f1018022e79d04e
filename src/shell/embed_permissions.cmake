# Writes a C++ source that holds every JSON file of the permission folders as text.
#   cmake -DPLUGIN_DIR=... -DCAPABILITY_DIR=... -DOUTPUT=... -P embed_permissions.cmake
set(delimiter "vantrel_json")

function(embed_folder folder function_name out_var)
  file(GLOB files LIST_DIRECTORIES false "${folder}/*.json")
  list(SORT files)
  if(NOT files)
    message(FATAL_ERROR "no JSON files in ${folder}")
  endif()
  set(body "std::span<const PackagedFile> ${function_name}() {\n    static constexpr PackagedFile files[] = {\n")
  foreach(file IN LISTS files)
    file(READ "${file}" text)
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${file} holds the text that ends its literal")
    endif()
    get_filename_component(name "${file}" NAME)
    string(APPEND body "        {\"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
  endforeach()
  string(APPEND body "    };\n    return files;\n}\n\n")
  set(${out_var} "${body}" PARENT_SCOPE)
endfunction()

embed_folder("${PLUGIN_DIR}" packaged_plugin_manifests plugins)
embed_folder("${CAPABILITY_DIR}" packaged_capabilities capabilities)

set(source "// Generated from manifest/permissions/ by embed_permissions.cmake; do not edit.\n")
string(APPEND source "#include \"shell/packaged_permissions.h\"\n\nnamespace vantrel::shell {\n\n")
string(APPEND source "${plugins}${capabilities}}  // namespace vantrel::shell\n")
# Rewrite only on change, so a rebuild does not recompile for nothing.
file(WRITE "${OUTPUT}.tmp" "${source}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
