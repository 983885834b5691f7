# The AI sources that call into the combat, which owns what they make: the
# knowledge records, the trigger areas, the players' avoidance records and
# the tank turret.
# The tactical rules' library builds them; the AI's own library leaves them
# out.
file(GLOB AI_COMBAT_SIDE_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/Knowledge*.cpp")
list(APPEND AI_COMBAT_SIDE_SOURCES "${CMAKE_CURRENT_LIST_DIR}/TriggerAreas.cpp"
     "${CMAKE_CURRENT_LIST_DIR}/PlayerAvoidance.cpp" "${CMAKE_CURRENT_LIST_DIR}/TankTurret.cpp")
