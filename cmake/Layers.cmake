# The engine's libraries in layer order, bottom first.
#
# A library links and includes only libraries listed before it, so the engine
# reads from the bottom up and a layer builds and is tested without the ones
# above it. Where two modules need each other, the lower one owns a small hook
# (a service struct or a function it calls) that the upper one fills at
# start-up; a lower type's structured-text Read and Write may be defined in
# data, beside the reader, as long as nothing below calls them. app/ (the
# game and its tools) and tests/ stand above every library. The layer test
# (tests/layers) reads what the build records here, the include lines of each
# library's files and the symbols of its archive, and names the two libraries
# and the file of every edge that points up.
#
#   platform_*       the portable layer (system, input, window, the device API,
#                    images, sound, the store, collision)
#   core             runtime, console, configuration tree, plain values
#   io               files, streams, the repository, resource names
#   data             structured text and reflection, the text forms of core
#                    values, language texts, the start-up configuration
#   geometry...      math and bounds, then trace volumes and spatial storage
#   io_resource      resources, mods and whole roots (io/resource)
#   animation        skeletons and animations
#   render           the renderer, images, sprites, the fog and shadow layers
#   visuals          meshes and views
#   scene            the scene-wide values and services the modules above read
#   device           windows, screen, input, sound, music and video
#   profile          profiles, options, progress, the store client
#   entity units ai  the world objects, the units and their minds
#   scene_battle     the scene object, its manager, reader and the quant that
#                    drive entities, actors and humans
#   script gui       the mission scripts, the dialogs
#   scene_dialogs    the scene's own dialogs (the load tip)
#   game_ui          the game control, HUD and front end
set(TARRINE_LAYERS
  platform_system platform_input platform_window platform_gfx platform_image
  platform_audio platform_store platform_collision
  core io data
  geometry geometry_trace geometry_spatial
  io_resource animation render visuals scene device profile
  entity units ai scene_battle script gui scene_dialogs game_ui)

# The project's targets below a folder, its sub-folders' too.
function(tarrine_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    tarrine_collect_targets(${child} child_targets)
    list(APPEND targets ${child_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Writes what the layer test reads, one tab-separated record a line:
#   layer <name>                       the order above, bottom first
#   library <name> <folder> <archive>  every engine library, folder relative to the source tree
#   link <library> <item>              each entry of its link and interface lists as CMake records them
#   target <name>                      every other target of the project (app, tools, tests)
function(tarrine_record_layers)
  get_property(libraries GLOBAL PROPERTY TARRINE_LIBRARIES)
  set(text "")
  foreach(layer ${TARRINE_LAYERS})
    string(APPEND text "layer\t${layer}\n")
  endforeach()
  foreach(target ${libraries})
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    string(REGEX REPLACE "^tarrine_" "" name ${target})
    string(APPEND text "library\t${name}\t${folder}\t$<TARGET_FILE:${target}>\n")
    # What it links and what it hands to those that link it (an INTERFACE
    # item is an edge too); a private item of a static library comes back
    # in the interface list wrapped in $<LINK_ONLY:...>.
    get_target_property(own ${target} LINK_LIBRARIES)
    get_target_property(handed ${target} INTERFACE_LINK_LIBRARIES)
    set(links "")
    foreach(link IN LISTS own handed)
      if(link AND NOT link MATCHES "-NOTFOUND$")
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        list(APPEND links "${link}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES links)
    if(links)
      foreach(link ${links})
        if(link IN_LIST libraries)
          string(REGEX REPLACE "^tarrine_" "" link "${link}")
        endif()
        string(APPEND text "link\t${name}\t${link}\n")
      endforeach()
    endif()
  endforeach()
  tarrine_collect_targets(${PROJECT_SOURCE_DIR} all_targets)
  foreach(target ${all_targets})
    if(NOT target IN_LIST libraries)
      string(APPEND text "target\t${target}\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/layers.txt CONTENT "${text}")
endfunction()
