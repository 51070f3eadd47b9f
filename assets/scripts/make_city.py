#!/usr/bin/env python3
"""Writes the gameplay city's road network, its starting traffic and its
civilians as templates (assets/templates/city_roads.json, city_traffic.json,
level_civilians.json) from the street grid below. Run it from the
repository's root after changing the grid; the scene holds one instance of
each (level_civilians through GameManager.civilians).

The streets are those of City/Streets in assets/scenes/GamePlay.json: two
running north-south, two east-west, 12 m wide, crossing in four junctions.
Traffic keeps to the right, 4 m from a street's centre line (clear of the
ramps and the props on the centre line), and turns back at the city's edge.
Civilians walk loops round the eight blocks, 2 m from their walls."""
import json
import os

STREETS_X = [-22.5, 22.5]   # north-south streets (centre lines)
STREETS_Z = [-22.5, 22.5]   # east-west streets
HALF = 6                    # half a street's width: a junction's half size
LANE = 4                    # lane centre line from the street's centre line
END = 72                    # where a lane ends before turning back
TURN = 76                   # the turning point beyond it
BLOCKS = [(-45, -45), (-45, 0), (-45, 45), (0, -45), (0, 45), (45, -45), (45, 0), (45, 45)]
BLOCK_HALF = 12.5
WALK = 2                    # pavement loop from a block's walls

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATES = os.path.join(HERE, "..", "templates")


def dump(name, obj):
    with open(os.path.join(TEMPLATES, name + ".json"), "w") as f:
        json.dump(obj, f, indent=1)
        f.write("\n")


def node(name, x, z, nxt):
    return {"name": name, "position": [x, 0, z],
            "components": [{"type": "RoadNode", "fields": {"next": nxt}}]}


def junction_name(cx, cz):
    return "Crossing " + ("N" if cz > 0 else "S") + ("E" if cx > 0 else "W")


def roads():
    children = []
    # The crossings: "N in" is where northbound traffic enters, "N out" where it leaves; likewise S, E, W.
    for cx in STREETS_X:
        for cz in STREETS_Z:
            h, o = HALF, LANE
            children.append({"name": junction_name(cx, cz), "components": [{"type": "RoadJunction"}], "children": [
                node("N in", cx + o, cz - h, ["../N out", "../E out", "../W out"]),
                node("S in", cx - o, cz + h, ["../S out", "../W out", "../E out"]),
                node("E in", cx - h, cz - o, ["../E out", "../S out", "../N out"]),
                node("W in", cx + h, cz + o, ["../W out", "../N out", "../S out"]),
                node("N out", cx + o, cz + h, []), node("S out", cx - o, cz - h, []),
                node("E out", cx + h, cz - o, []), node("W out", cx - h, cz + o, [])]})
    by_name = {c["name"]: c for c in children}

    def link_out(jname, out, target):
        for n in by_name[jname]["children"]:
            if n["name"] == out:
                n["components"][0]["fields"]["next"] = [target]

    for i, cx in enumerate(STREETS_X):
        s = "Street NS%d " % i
        south, north = junction_name(cx, STREETS_Z[0]), junction_name(cx, STREETS_Z[-1])
        children += [node(s + "north start", cx + LANE, -END, ["../%s/N in" % south]),
                     node(s + "north end", cx + LANE, END, ["../" + s + "north turn"]),
                     node(s + "north turn", cx, TURN, ["../" + s + "south start"]),
                     node(s + "south start", cx - LANE, END, ["../%s/S in" % north]),
                     node(s + "south end", cx - LANE, -END, ["../" + s + "south turn"]),
                     node(s + "south turn", cx, -TURN, ["../" + s + "north start"])]
        link_out(south, "N out", "../../%s/N in" % north)
        link_out(north, "N out", "../../" + s + "north end")
        link_out(north, "S out", "../../%s/S in" % south)
        link_out(south, "S out", "../../" + s + "south end")
    for i, cz in enumerate(STREETS_Z):
        s = "Street EW%d " % i
        west, east = junction_name(STREETS_X[0], cz), junction_name(STREETS_X[-1], cz)
        children += [node(s + "east start", -END, cz - LANE, ["../%s/E in" % west]),
                     node(s + "east end", END, cz - LANE, ["../" + s + "east turn"]),
                     node(s + "east turn", TURN, cz, ["../" + s + "west start"]),
                     node(s + "west start", END, cz + LANE, ["../%s/W in" % east]),
                     node(s + "west end", -END, cz + LANE, ["../" + s + "west turn"]),
                     node(s + "west turn", -TURN, cz, ["../" + s + "east start"])]
        link_out(west, "E out", "../../%s/E in" % east)
        link_out(east, "E out", "../../" + s + "east end")
        link_out(east, "W out", "../../%s/W in" % west)
        link_out(west, "W out", "../../" + s + "west end")
    dump("city_roads", {"name": "Roads", "components": [{"type": "RoadNetwork", "fields": {"cornerRadius": 5}}],
                        "children": children})


# The cars the city starts with, a third of each kind, in muted colours.
KINDS = ["traffic_car", "traffic_car_damage", "traffic_car_sensor"]
COLOURS = {"traffic_car": ["#8a9a7b", "#7d8a96", "#9c8b7a"],
           "traffic_car_damage": ["#b8a98a", "#a3a79c", "#c2b59b"],
           "traffic_car_sensor": ["#c9b458", "#b59a4a", "#d8cfb8"]}
BODY = {"traffic_car": "Body:MeshRenderer.materials", "traffic_car_damage": "Body:MeshRenderer.materials",
        "traffic_car_sensor": "Body:MeshRenderer.materials"}


def traffic():
    # One car in the middle of each stretch of lane between two junctions or a junction and the edge.
    stretches = []
    mid_outer = (END + STREETS_Z[-1] + HALF) / 2
    for cx in STREETS_X:
        for z in (-mid_outer, 0, mid_outer):
            stretches.append((cx + LANE, z, 0))      # northbound
            stretches.append((cx - LANE, -z, 180))   # southbound
    for cz in STREETS_Z:
        for x in (-mid_outer, 0, mid_outer):
            stretches.append((x, cz - LANE, 90))     # eastbound
            stretches.append((-x, cz + LANE, 270))   # westbound
    cars = []
    skip = {3, 8, 13, 17, 20, 22}  # a few stretches start empty
    n = 0
    for i, (x, z, yaw) in enumerate(stretches):
        if i in skip:
            continue
        kind = KINDS[n % 3]
        colour = COLOURS[kind][(n // 3) % 3]
        mats = [{"color": colour}] * (3 if kind == "traffic_car_damage" else 1)
        cars.append({"template": kind, "name": "Car %d" % n, "position": [x, 0, z], "rotation": [0, yaw, 0],
                     "overrides": {BODY[kind]: mats}})
        n += 1
    dump("city_traffic", {"name": "Traffic", "components": [{"type": "PopulationManager", "fields": {
        "vehicles": len(cars), "pedestrians": 20,
        "vehicleTemplates": ["@" + k for k in KINDS], "pedestrianTemplates": ["@civilian"]}}],
        "children": cars})


SHIRTS = ["#8d9db6", "#a1887f", "#7f8c8d", "#b7a57a", "#9aa58a", "#b08f8f", "#8a8fb0", "#c2b280"]


def civilians():
    paths, people = [], []
    n = 0
    for b, (bx, bz) in enumerate(BLOCKS):
        r = BLOCK_HALF + WALK
        corners = [(bx - r, bz - r), (bx + r, bz - r), (bx + r, bz + r), (bx - r, bz + r)]
        name = "Block %d" % b
        paths.append({"name": name, "children": [
            {"name": "Point %d" % i, "tag": "waypoint", "layer": "Waypoint", "position": [x, 0, z], "components": [
                {"type": "SphereCollider", "fields": {"radius": 1.2, "isTrigger": True}},
                {"type": "MeshFilter", "fields": {"mesh": "disc", "size": [1.2, 0.02, 1.2]}},
                {"type": "MeshRenderer", "fields": {"materials": [{"color": "#f1c40f"}], "castShadows": False}},
                {"type": "Waypoint"}]} for i, (x, z) in enumerate(corners)]})
        walkers = 3 if b % 2 == 0 else 2
        for k in range(walkers):
            first = (k * 4 // walkers + 1) % 4
            (x0, z0), (x1, z1) = corners[first - 1], corners[first]
            people.append({"template": "civilian", "name": "Civilian %d" % n,
                           "position": [(x0 + x1) / 2, 0, (z0 + z1) / 2],
                           "overrides": {"CiviliansAI.path": "../Paths/" + name, "CiviliansAI.startingPoint": first,
                                         "Figure/Torso:MeshRenderer.materials": [{"color": SHIRTS[n % len(SHIRTS)]}]}})
            n += 1
    dump("level_civilians", {"name": "Civilians", "children": [{"name": "Paths", "children": paths}] + people})


if __name__ == "__main__":
    roads()
    traffic()
    civilians()
