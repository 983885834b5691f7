// The shadow quad: the display's screen quad as given, at the near depth.
.in pos position0
.out hpos position0
.literal unit 0 1 0 0
mov r0.xy, $pos
mov r0.z, $unit.x
mov r0.w, $unit.y
mov $hpos, r0
