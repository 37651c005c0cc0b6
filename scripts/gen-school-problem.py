#!/usr/bin/env python3
"""Writes the problem document of a mid-size secondary school for the solver
benchmark: 5 days of 7 periods, 30 groups, about 60 teachers, about 1,000
weekly sessions, specialised rooms, unavailability, supports and rules.
Usage: gen-school-problem.py [SEED] > problem.json"""
import json
import random
import sys

seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1
rnd = random.Random(seed)

DAYS = [("lun", "Lunes"), ("mar", "Martes"), ("mie", "Miércoles"), ("jue", "Jueves"), ("vie", "Viernes")]
SLOTS = [("s%d" % i, "%dª" % i) for i in range(1, 8)]
START = [8 * 60 + 55 * i + (30 if i >= 4 else 0) for i in range(7)]


def pid(day, slot):
    return "%d:%s%s" % (len(day), day, slot)


def hhmm(m):
    return "%02d:%02d" % (m // 60, m % 60)


days, periods = [], []
for pos, (d, label) in enumerate(DAYS):
    ids = [pid(d, s) for s, _ in SLOTS]
    days.append({"id": d, "label": label, "periods": ids, "position": pos, "timeline": ids})
    for k, (s, slabel) in enumerate(SLOTS):
        periods.append({"id": pid(d, s), "label": slabel, "kind": "slot", "position": k,
                        "start": hhmm(START[k]), "end": hhmm(START[k] + 55)})
cells = [(d, pid(d, s)) for d, _ in DAYS for s, _ in SLOTS]

# Subject: (id, name, weekly hours, block size, required room feature)
SUBJECTS = [
    ("len", "Lengua", 4, 1, None), ("mat", "Matemáticas", 4, 1, None), ("ing", "Inglés", 3, 1, None),
    ("geo", "Geografía e Historia", 3, 1, None), ("bio", "Biología", 3, 1, "laboratorio"),
    ("fis", "Física y Química", 3, 1, None), ("ef", "Educación Física", 2, 1, "gimnasio"),
    ("mus", "Música", 2, 1, "musica"), ("pla", "Plástica", 2, 2, "plastica"),
    ("tec", "Tecnología", 3, 1, "taller"), ("inf", "Informática", 2, 1, "informatica"),
    ("val", "Valores", 1, 1, None), ("tut", "Tutoría", 1, 1, None),
]
subjects = [{"id": s, "name": n, "features": []} for s, n, _, _, _ in SUBJECTS]

rooms = []
for i in range(1, 31):
    rooms.append({"id": "aula%02d" % i, "name": "Aula %d" % i, "features": [], "unavailable": [], "discouraged": []})
for feat, count in [("laboratorio", 3), ("gimnasio", 2), ("musica", 2), ("plastica", 2), ("taller", 3),
                    ("informatica", 2)]:
    for i in range(1, count + 1):
        rooms.append({"id": "%s%d" % (feat, i), "name": "%s %d" % (feat.capitalize(), i), "features": [feat],
                      "unavailable": [], "discouraged": []})
# The second gym is shared with the town two mornings.
rooms[-1 - 2 - 3 - 2 - 2 - 1]["unavailable"] = [[d, pid(d, s)] for d in ("mar", "jue") for s in ("s1", "s2")]

groups = []
for level in range(1, 5):
    for letter in "ABCDEFGH"[: (8 if level < 3 else 7)]:
        if len(groups) < 30:
            groups.append({"id": "g%d%s" % (level, letter), "name": "%dº ESO %s" % (level, letter),
                           "unavailable": [], "discouraged": []})

# Teachers per subject, each with at most about 17 hours of their own.
teachers, activities, load = [], [], {}
tid = 0
for s, name, hours, block, feat in SUBJECTS:
    need = hours * len(groups)
    count = max(1, -(-need // 17))
    mine = []
    for _ in range(count):
        tid += 1
        t = {"id": "t%02d" % tid, "name": "Docente %02d (%s)" % (tid, name), "unavailable": [], "discouraged": []}
        teachers.append(t)
        mine.append(t)
        load[t["id"]] = 0
    for gi, g in enumerate(groups):
        t = min(mine, key=lambda x: (load[x["id"]], x["id"]))
        load[t["id"]] += hours
        activities.append({"id": "a-%s-%s" % (g["id"], s), "group": g["id"], "subject": s, "teacher": t["id"],
                           "hours_per_week": hours, "block_size": block, "room_fixed": None,
                           "room_required": [feat] if feat else [], "unavailable": [], "discouraged": []})

for t in teachers:
    free = rnd.sample(cells, rnd.randint(0, 4))
    t["unavailable"] = sorted([d, p] for d, p in free)
    rest = [c for c in cells if list(c) not in t["unavailable"]]
    t["discouraged"] = sorted([d, p] for d, p in rnd.sample(rest, rnd.randint(0, 3)))
    if rnd.random() < 0.15:
        t["rules"] = [{"hard": True, "kind": "max_per_day", "max_per_day": 5, "weight": 1}]

# Co-teaching: support teachers with spare hours join some lessons.
light = sorted(teachers, key=lambda x: load[x["id"]])[:20]
for a in rnd.sample(activities, 30):
    t = rnd.choice(light)
    if t["id"] == a["teacher"] or load[t["id"]] + 2 > 21:
        continue
    h = min(a["hours_per_week"], rnd.randint(1, 2))
    a["supports"] = [{"hours": h, "teacher": t["id"]}]
    load[t["id"]] += h

for g in rnd.sample(groups, 8):
    g["rules"] = [{"hard": False, "kind": "avoid_last", "max_per_day": None, "weight": 2}]
# Tutoring never first thing in the morning.
for a in activities:
    if a["subject"] == "tut":
        a["rules"] = [{"hard": True, "kind": "avoid_first", "max_per_day": None, "weight": 1}]

problem = {
    "schema": 3,
    "meta": {"portfolio": 1, "relative_gap_limit": 0.05, "seed": seed, "time_limit_seconds": 60.0, "workers": 2},
    "grid": {"days": days, "periods": periods},
    "teachers": sorted(teachers, key=lambda x: x["name"]),
    "groups": sorted(groups, key=lambda x: x["name"]),
    "rooms": sorted(rooms, key=lambda x: x["name"]),
    "subjects": sorted(subjects, key=lambda x: x["name"]),
    "activities": activities,
    "locks": [],
    "preferences": {
        "avoid_gaps": {"scope": ["group", "teacher"], "weight": 4},
        "avoid_first_last": {"weight": 2},
        "daily_balance": {"weight": 2},
        "discouraged_weight": 4,
        "minimize_room_changes": {"weight": 2},
        "spread_subjects": {"max_per_day": 1, "weight": 4},
        "support_spread": {"min_gap": 1, "weight": 2},
    },
}
json.dump(problem, sys.stdout, ensure_ascii=False, separators=(",", ":"), sort_keys=True)
sys.stdout.write("\n")
sessions = sum(a["hours_per_week"] for a in activities)
print("teachers=%d groups=%d rooms=%d activities=%d sessions=%d" %
      (len(teachers), len(groups), len(rooms), len(activities), sessions), file=sys.stderr)
