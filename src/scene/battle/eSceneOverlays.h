// The scene's debug overlays: boxes, lines, outlines and labels over the
// entities and the map, each behind a "v_" console switch (all off by
// default; v_oldResources' default 1 draws nothing). The draw pass calls
// them after the entities: the heightmap view, then per main-view entry the
// entity's, the game entity's and the actor's overlays in draw-list order,
// then the path grid's areas and the map limits' boxes. Boxes and axis
// lines go into the scene's large debug line list, flushed at the end of
// the pass; lines and outlines on layer 18; labels are the cached text
// labels on layer 19. What the actors' brains, chassis, weapons, components
// and the path grid would show is drawn once those modules exist: their
// switches are registered and draw nothing yet. Main thread, in the pass.
#pragma once

class eActor;
class eEntity;
class eGameEntity;
namespace Render {
class ePipeline;
}
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Scene {

class eClipper;

void DrawHeightmapOverlay(Render::ePipeline* context);
void DrawEntityOverlays(Render::ePipeline* context, eEntity& entity);
void DrawGameEntityOverlays(Render::ePipeline* context, eGameEntity& entity);
void DrawActorOverlays(Render::ePipeline* context, eActor& actor);
void DrawGridAreas(Render::ePipeline* context);
void DrawClipper(Render::ePipeline* context, const eClipper& clipper);
// v_boxWorld and v_userBoxWorld.
void DrawClipperOverlays(Render::ePipeline* context);
// v_contacts: the scene quant records this quant's contacts before it
// solves them; the draw pass shows each point with its normal.
void RecordContactMarks();
void DrawContactOverlays(Render::ePipeline* context);
// v_damageEffects: every active effect's own drawing, a fire's label.
void DrawDamageOverlays(Render::ePipeline* context);

extern Core::eConsoleVarOf<int> v_boxView;
extern Core::eConsoleVarOf<int> v_oldResources;
extern Core::eConsoleVarOf<int> v_boxEntity;
extern Core::eConsoleVarOf<int> v_velocity;
extern Core::eConsoleVarOf<bool> v_tags;
extern Core::eConsoleVarOf<int> v_entityNames;
extern Core::eConsoleVarOf<int> v_colliderId;
extern Core::eConsoleVarOf<int> v_bodyCom;
extern Core::eConsoleVarOf<int> v_boarder;
extern Core::eConsoleVarOf<int> v_zones;
extern Core::eConsoleVarOf<bool> v_MIDs;
extern Core::eConsoleVarOf<int> v_axisEntity;
// A vehicle's ground samples: a small axis cross at each.
extern Core::eConsoleVarOf<int> v_supportPoints;
extern Core::eConsoleVarOf<bool> v_boxWorld;
extern Core::eConsoleVarOf<bool> v_userBoxWorld;
// The burnings' state text over their entities.
extern Core::eConsoleVarOf<bool> v_burning;
extern Core::eConsoleVarOf<bool> v_damageEffects;

void RegisterOverlayVariables();

} // namespace Scene
