-- Claims of docs/ that the engine does not bear out today: each row names the probe
-- area, the page and its claim (quoted as in the probe) and what the engine does. A row
-- keeps the probe passing while the page (or the engine) is being put right; once the
-- claim holds, or no probe quotes it any more, the probe fails until the row goes.

KnownWrong {
  area = "timing",
  page = "commands.md#pauseapp",
  claim = "Pauses the application clock: UpdateAppTime changes nothing until ResumeApp, and the pause does not count as elapsed time.",
  engine = "AppTime gains the whole pause (about 300 ms over a pause of 300 ms); only AppSpeed leaves it out",
}

KnownWrong {
  area = "hierarchy",
  page = "commands.md#getentityaabb",
  claim = "A pivot, camera, light or other entity without a shape has a box of one point, its position.",
  engine = "only pivots, listeners and directional lights do: a camera's box stays at the origin when it is placed "
           .. "and is its view volume after a render (-999..1001 wide); a point or spot light's box spans its range "
           .. "around it (a point light of range 5 at x -4: x -9 to 1)",
}

KnownWrong {
  area = "picks",
  page = "commands.md#linepick",
  claim = "radius: metres; 0 a thin line",
  engine = "the radius plays no part: a pick of radius 1 misses a cube 0.8 m beside its line, as a thin one does",
}

KnownWrong {
  area = "picks",
  page = "commands.md#pointvisible",
  claim = "radius: metres, as for EntityVisible",
  engine = "the radius plays no part: a line of radius 1 past a cube 0.8 m beside it gives 1, as a thin one does",
}

KnownWrong {
  area = "picks",
  page = "commands.md#entitypick",
  claim = "radius: metres, as for LinePick",
  engine = "the radius plays no part: a pick of radius 1 misses a cube 0.8 m beside the entity's +Z axis",
}
