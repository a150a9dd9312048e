-- Claims of docs/ that the engine does not bear out today: each row names the probe
-- area, the page and its claim (quoted as in the probe) and what the engine does. A row
-- keeps the probe passing while the page (or the engine) is being put right; once the
-- claim holds, or no probe quotes it any more, the probe fails until the row goes.

KnownWrong {
  area = "hierarchy",
  page = "commands.md#getentityaabb",
  claim = "A pivot, camera, light or other entity without a shape has a box of one point, its position.",
  engine = "only pivots, listeners and directional lights do: a camera's box stays at the origin when it is placed "
           .. "and is its view volume after a render (-999..1001 wide); a point or spot light's box spans its range "
           .. "around it (a point light of range 5 at x -4: x -9 to 1)",
}

KnownWrong {
  area = "collisions",
  page = "commands.md#positionentity",
  claim = "A body placed while its world updates (in a hook or callback) goes back to where physics has it.",
  engine = "a box placed at y 10 in its contact callback stays there (9.99 two steps later); so does one placed in "
           .. "UpdateWorldHook or a kind 8 callback; one placed in UpdatePhysicsHook is back for that update and at "
           .. "y 10 after the next",
}

KnownWrong {
  area = "collisions",
  page = "classes.md#tbody",
  claim = "A body placed while its world updates (from UpdateWorldHook, UpdatePhysicsHook or an entity callback) goes back where physics has it: place bodies between updates.",
  engine = "a body placed at y 10 in UpdateWorldHook stays at 10",
}

KnownWrong {
  area = "collisions",
  page = "commands.md#sweptcollision",
  claim = "The body's continuous-collision mode, which GetSweptCollisionMode reads back and copies keep.",
  engine = "a copy (CopyEntity, TBody:CopyTo) of a body of mode 3 reads back 1; a copy of mode 0 reads 0",
}

KnownWrong {
  area = "joints",
  page = "classes.md#tjointstiffness",
  claim = "How stiffly a fixed joint holds, from 0 (not at all) to 1 (rigidly, the default; more holds as 1); other joints keep the value without using it.",
  engine = "stiffness 0 still holds the child: beside a static parent it sags 0.014 m in 1 s (0.007 at 0.1, 0 at 1) "
           .. "instead of falling away",
}

KnownWrong {
  area = "controllers",
  page = "commands.md#createcontroller",
  claim = "A height or radius that is not a number above 0, a stepheight below 0, a size beyond 100,000 m or a maxslope that is no finite number is a script error, and no controller is made.",
  engine = "a NaN height raises \"CreateController: the height is not a finite number.\", a message the Errors do not "
           .. "list (they give \"the height must be above 0.\")",
}

KnownWrong {
  area = "cameras",
  page = "commands.md#setcameraclipplane",
  claim = "Sets one of the camera's 12 clip planes (index 0 to 11): what lies on the plane's back side is not drawn; nil removes it.",
  engine = "planes 8 to 11 clip nothing with Mesa's renderer (its limit of 8 clip planes): a cube behind them is drawn",
}

KnownWrong {
  area = "cameras",
  page = "classes.md#tcamerasetviewport",
  claim = "Renders into this rectangle of the buffer only (pixels, y from the top) instead of the whole buffer.",
  engine = "a camera given the left half of a 16 x 16 buffer (or of the window) draws over the whole of it: the right "
           .. "half shows its clear colour or its scene; only its projection takes the rectangle's shape",
}

KnownWrong {
  area = "cameras",
  page = "classes.md#tcameraculled",
  claim = "0 for the camera itself; else 1 when the other camera did not see this one at its last render.",
  engine = "a camera 20 m behind another gives 0 after that one rendered, as does one ahead of it: cameras are never culled",
}

KnownWrong {
  area = "cameras",
  page = "commands.md#entityculled",
  claim = "The answer is about the camera's last render: before the first render every entity counts as seen (0).",
  engine = "only until anything was rendered in the run: after that a new entity counts as culled (1) for a new camera "
           .. "that has not rendered yet, ahead of it or behind",
}

KnownWrong {
  area = "files",
  page = "commands.md#loadmesh",
  claim = "\"Failed to read GMF file ...\" followed by \"Failed to load mesh \"path\": Mesh loader failed.\" for a damaged one",
  engine = "the second warning names the file by its absolute path (\"Failed to load mesh \"/.../probe_junk.gmf\": Mesh "
           .. "loader failed.\"), not the path given, which a quoted \"path\" stands for (reference/README.md)",
}
