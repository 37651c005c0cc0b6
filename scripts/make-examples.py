#!/usr/bin/env python3
"""Writes the sixteen built-in example problem documents, examples/<id>.json.

Deterministic: the same script always writes the same bytes. Every centre and
person is invented. Each document is checked here before it is written: its
sizes, a grid without holes between periods, its references, teachers between
12 and 21 weekly sessions (supports included), no group or room beyond the
grid, and rooms with the features the subjects need. Usage: scripts/make-examples.py [OUTPUT_DIR] (default examples/)
"""
import json
import os
import sys

# ---------------------------------------------------------------- grids

# Days carry the codes of the week's day catalogue, so that a school's Monday is
# Monday whatever language its labels are in.
DAYS_ES = [("MON", "Lunes"), ("TUE", "Martes"), ("WED", "Miércoles"), ("THU", "Jueves"), ("FRI", "Viernes")]
DAYS_EN = [("MON", "Monday"), ("TUE", "Tuesday"), ("WED", "Wednesday"), ("THU", "Thursday"), ("FRI", "Friday")]


def hhmm(m):
    return "%02d:%02d" % (m // 60, m % 60)


def slots(times, labels=None, prefix="P"):
    """Teaching periods from (start, end) minutes: ids P1, P2, ... labelled 1ª, 2ª, ..."""
    out = []
    for k, (a, b) in enumerate(times):
        label = labels[k] if labels else "%dª" % (k + 1)
        out.append({"id": "%s%d" % (prefix, k + 1), "label": label, "kind": "slot", "start": hhmm(a), "end": hhmm(b)})
    return out


def run(first, minutes, count):
    """`count` consecutive periods of `minutes` from `first`. A grid never
    leaves a hole between two periods: a recess is a period of kind "break"."""
    return [(first + k * minutes, first + (k + 1) * minutes) for k in range(count)]


# Secondary school: seven periods of 55 minutes, 08:30 to 14:55. The groups
# have up to 31 sessions a week, so every one of the seven is a class.
IES7 = slots(run(8 * 60 + 30, 55, 7))
# Evening academy: six hours from 16:00.
ACADEMIA6 = slots(run(16 * 60, 60, 6))
# University mornings: seven hours from 08:30.
UNI7 = slots(run(8 * 60 + 30, 60, 7))
# Conservatory afternoons: seven hours from 15:00.
TARDE7 = slots(run(15 * 60, 60, 7))

# Primary school 09:00-14:00: six sessions of 45 minutes and a break at 12:00.
_prim = run(9 * 60, 45, 4) + run(12 * 60 + 30, 45, 2)
PRIMARIA = slots(_prim[:4]) + [{"id": "REC", "label": "Recreo", "kind": "break", "start": "12:00", "end": "12:30"}] + \
    [dict(p, id="P%d" % (k + 5), label="%dª" % (k + 5)) for k, p in enumerate(slots(_prim[4:]))]

# College: five blocks of 75 minutes, 08:30 to 14:45.
LIBERAL5 = slots(run(8 * 60 + 30, 75, 5), labels=["Block %d" % k for k in range(1, 6)], prefix="B")


# ---------------------------------------------------------------- names

NOMBRES = ["Ana", "Javier", "Lucía", "Andrés", "Marta", "Pablo", "Elena", "Sergio", "Irene", "Diego", "Nuria",
           "Raúl", "Clara", "Óscar", "Beatriz", "Rubén", "Alicia", "Hugo", "Silvia", "Víctor", "Rocío", "Adrián",
           "Teresa", "Iván", "Natalia", "Gonzalo", "Paula", "Jorge", "Inés", "Marcos", "Carmen", "Álvaro", "Sofía",
           "Ignacio", "Lorena", "Fernando", "Eva", "Tomás", "Patricia", "Daniel", "Julia", "Rafael", "Noelia",
           "Enrique", "Amparo", "Jaime", "Celia", "Mario", "Rosa", "Alberto", "Pilar", "Samuel", "Olga", "Vicente",
           "Laura", "Hernán", "Marina", "Esteban", "Mercedes", "Gabriel", "Aurora", "Rodrigo", "Begoña", "Nicolás",
           "Lidia", "Emilio", "Susana", "Joaquín", "Ester", "Salvador"]
APELLIDOS = ["Alcaraz", "Beltrán", "Cabrera", "Domènech", "Escudero", "Ferrándiz", "Galindo", "Herrera", "Iborra",
             "Jiménez", "Lozano", "Marín", "Navarro", "Olmedo", "Pascual", "Quiles", "Roig", "Salcedo", "Tormo",
             "Úbeda", "Valero", "Zamora", "Aranda", "Bermejo", "Carrasco", "Durán", "Esteve", "Fuster", "Gil",
             "Hidalgo", "Ibáñez", "Llorens", "Morales", "Nieto", "Ortega", "Peiró", "Ramos", "Sanchis", "Torres",
             "Vidal", "Aguado", "Blasco", "Cano", "Delgado", "Estrada", "Fajardo", "Gómez", "Luján", "Mora", "Pardo"]
FIRST_EN = ["Eleanor", "Marcus", "Priya", "Thomas", "Grace", "Samuel", "Olivia", "Nathan", "Hannah", "Julian",
            "Ruth", "Daniel", "Alice", "Benjamin", "Naomi", "Owen", "Clara", "Isaac", "Miriam", "Felix", "Lydia",
            "Gideon", "Vera", "Malcolm"]
LAST_EN = ["Whitcombe", "Hale", "Okafor", "Lindqvist", "Brennan", "Castellano", "Pryor", "Ashdown", "Mendel",
           "Thornbury", "Kowalski", "Ferris", "Nakamura", "Delacroix", "Holloway", "Quint", "Abernathy", "Sayer",
           "Rourke", "Vance", "Ellery", "Marsh", "Okonkwo", "Templeton"]


class Names:
    """Invented full names, never twice in one document."""

    def __init__(self, seed, english=False):
        self.k = seed
        self.english = english
        self.used = set()

    def next(self):
        while True:
            k = self.k
            self.k += 1
            if self.english:
                name = "%s %s" % (FIRST_EN[(k * 5) % len(FIRST_EN)],
                                  LAST_EN[(k * 7 + k // len(LAST_EN) + 3) % len(LAST_EN)])
            else:
                a = APELLIDOS[(k * 11 + 3) % len(APELLIDOS)]
                b = APELLIDOS[(k * 13 + k // len(APELLIDOS) + 8) % len(APELLIDOS)]
                if a == b:
                    continue
                name = "%s %s %s" % (NOMBRES[(k * 3) % len(NOMBRES)], a, b)
            if name not in self.used:
                self.used.add(name)
                return name


# ---------------------------------------------------------------- documents


def cells(days, periods):
    return [[d, p] for d in days for p in periods]


class Doc:
    def __init__(self, ident, name, periods, days=DAYS_ES, schema=3):
        self.ident, self.name, self.schema = ident, name, schema
        self.days = days
        self.periods = [dict(p, position=k) for k, p in enumerate(periods)]
        self.teachers, self.groups, self.rooms, self.subjects, self.activities = [], [], [], [], []
        self.preferences = None

    # Teaching periods of every day (breaks are not placeable) and the whole timeline.
    def teaching(self):
        return [p["id"] for p in self.periods if p.get("kind") != "break"]

    def _entity(self, into, ident, name, unavailable=(), discouraged=(), rules=None, **extra):
        e = {"id": ident, "name": name, "unavailable": [list(c) for c in unavailable],
             "discouraged": [list(c) for c in discouraged]}
        if rules:
            e["rules"] = rules
        e.update(extra)
        into.append(e)
        return e

    def teacher(self, ident, name, **kw):
        return self._entity(self.teachers, ident, name, **kw)

    def group(self, ident, name, **kw):
        return self._entity(self.groups, ident, name, **kw)

    def room(self, ident, name, features=(), **kw):
        return self._entity(self.rooms, ident, name, features=list(features), **kw)

    def subject(self, ident, name, features=()):
        s = {"id": ident, "name": name, "features": list(features)}
        self.subjects.append(s)
        return s

    def activity(self, ident, group, subject, teacher, hours, block=1, room_fixed=None, room_required=(),
                 supports=(), rules=None, unavailable=(), discouraged=()):
        a = {"id": ident, "group": group, "subject": subject, "teacher": teacher, "hours_per_week": hours,
             "block_size": block, "room_fixed": room_fixed, "room_required": list(room_required),
             "unavailable": [list(c) for c in unavailable], "discouraged": [list(c) for c in discouraged]}
        if supports:
            a["supports"] = [{"teacher": t, "hours": h} for t, h in supports]
        if rules:
            a["rules"] = rules
        self.activities.append(a)
        return a

    def support(self, activity, teacher, hours):
        activity.setdefault("supports", []).append({"teacher": teacher, "hours": hours})

    # ------------------------------------------------------------ loads

    def loads(self):
        load = {t["id"]: 0 for t in self.teachers}
        for a in self.activities:
            load[a["teacher"]] += a["hours_per_week"]
            for s in a.get("supports", []):
                load[s["teacher"]] += s["hours"]
        return load

    def top_up(self, low=12, high=21, candidates=None):
        """Gives every teacher below `low` support hours (co-teaching, split
        practicals) in activities `candidates(teacher)` lists, best first."""
        load = self.loads()
        for t in self.teachers:
            tid = t["id"]
            for a in (candidates(tid) if candidates else self.activities):
                need = low - load[tid]
                if need <= 0:
                    break
                if a["teacher"] == tid or any(s["teacher"] == tid for s in a.get("supports", [])):
                    continue
                if len(a.get("supports", [])) >= 1:
                    continue
                h = min(need, a["hours_per_week"], high - load[tid])
                if h <= 0:
                    continue
                self.support(a, tid, h)
                load[tid] += h

    # ------------------------------------------------------------ checks

    def check(self, sizes):
        problems = []
        got = (len(self.days), len(self.periods), len(self.teachers), len(self.groups), len(self.rooms),
               len(self.subjects), len(self.activities))
        if got != sizes:
            problems.append("sizes %s, expected %s" % (got, sizes))
        # Timed periods follow one another without a hole or an overlap.
        timed = [p for p in self.periods if "start" in p]
        for a, b in zip(timed, timed[1:]):
            if a["end"] != b["start"]:
                problems.append("periods %s and %s: %s then %s" % (a["id"], b["id"], a["end"], b["start"]))
        teaching = self.teaching()
        ncells = len(self.days) * len(teaching)
        placeable = {(d, p) for d, _ in self.days for p in teaching}
        ids = {}
        for kind in ("teachers", "groups", "rooms", "subjects", "activities"):
            lst = getattr(self, kind)
            ids[kind] = {e["id"]: e for e in lst}
            if len(ids[kind]) != len(lst):
                problems.append("repeated id in " + kind)
        names = [t["name"] for t in self.teachers]
        if len(set(names)) != len(names):
            problems.append("repeated teacher name")
        for kind in ("teachers", "groups", "rooms"):
            for e in getattr(self, kind):
                for c in e["unavailable"] + e["discouraged"]:
                    if tuple(c) not in placeable:
                        problems.append("%s %s: cell %s not placeable" % (kind, e["id"], c))
        per_group, per_room, load = {}, {}, self.loads() if not problems else {}
        demand = {}
        for a in self.activities:
            for key, kind in (("teacher", "teachers"), ("group", "groups"), ("subject", "subjects")):
                if a[key] not in ids[kind]:
                    problems.append("%s: %s %s unknown" % (a["id"], key, a[key]))
            if a["room_fixed"] is not None and a["room_fixed"] not in ids["rooms"]:
                problems.append("%s: room %s unknown" % (a["id"], a["room_fixed"]))
            for s in a.get("supports", []):
                if s["teacher"] not in ids["teachers"] or s["teacher"] == a["teacher"]:
                    problems.append("%s: bad support %s" % (a["id"], s["teacher"]))
                if not 0 < s["hours"] <= a["hours_per_week"]:
                    problems.append("%s: support of %d hours" % (a["id"], s["hours"]))
            if a["block_size"] > len(teaching) or a["hours_per_week"] <= 0:
                problems.append("%s: block or hours" % a["id"])
            per_group[a["group"]] = per_group.get(a["group"], 0) + a["hours_per_week"]
            if a["room_fixed"] is not None:
                per_room[a["room_fixed"]] = per_room.get(a["room_fixed"], 0) + a["hours_per_week"]
                room = ids["rooms"].get(a["room_fixed"])
                need = set(a["room_required"]) | set(ids["subjects"].get(a["subject"], {}).get("features", []))
                if room is not None and not need <= set(room["features"]):
                    problems.append("%s: fixed room lacks %s" % (a["id"], need))
            else:
                need = frozenset(a["room_required"]) | frozenset(
                    ids["subjects"].get(a["subject"], {}).get("features", []))
                if need:
                    demand[need] = demand.get(need, 0) + a["hours_per_week"]
        if problems:
            raise SystemExit("%s:\n  %s" % (self.ident, "\n  ".join(problems)))

        def free(e):
            return ncells - len({tuple(c) for c in e["unavailable"]})

        for t in self.teachers:
            if not 12 <= load[t["id"]] <= 21 or load[t["id"]] > free(t):
                problems.append("teacher %s (%s): %d sessions" % (t["id"], t["name"], load[t["id"]]))
        for g in self.groups:
            if not 0 < per_group.get(g["id"], 0) <= free(g):
                problems.append("group %s: %d sessions" % (g["id"], per_group.get(g["id"], 0)))
        for r in self.rooms:
            if per_room.get(r["id"], 0) > free(r):
                problems.append("room %s: %d fixed sessions" % (r["id"], per_room[r["id"]]))
        for need, hours in demand.items():
            rooms = [r for r in self.rooms if need <= set(r["features"])]
            # Rooms with these features, less what their fixed sessions take.
            room_cells = sum(free(r) - per_room.get(r["id"], 0) for r in rooms)
            if hours > 0.85 * room_cells:
                problems.append("features %s: %d sessions for %d free room cells" % (sorted(need), hours, room_cells))
        if problems:
            raise SystemExit("%s:\n  %s" % (self.ident, "\n  ".join(problems)))

    # ------------------------------------------------------------ output

    def document(self):
        if self.schema == 1:
            # The first format: days and periods by id and label only, no times,
            # kinds, availability, rules or preferences.
            return {
                "schema": 1,
                "meta": {"name": self.name},
                "grid": {"days": [{"id": d, "label": label} for d, label in self.days],
                         "periods": [{"id": p["id"], "label": p["label"]} for p in self.periods]},
                "teachers": [{"id": t["id"], "name": t["name"]} for t in self.teachers],
                "groups": [{"id": g["id"], "name": g["name"]} for g in self.groups],
                "rooms": [{"id": r["id"], "name": r["name"], "features": r["features"]} for r in self.rooms],
                "subjects": self.subjects,
                "activities": [{k: a[k] for k in ("id", "group", "subject", "teacher", "hours_per_week")}
                               for a in self.activities],
                "locks": [],
            }
        teaching = self.teaching()
        timeline = [p["id"] for p in self.periods]
        days = [{"id": d, "label": label, "position": k, "periods": list(teaching), "timeline": list(timeline)}
                for k, (d, label) in enumerate(self.days)]
        return {
            "schema": 3,
            "meta": {"name": self.name},
            "grid": {"days": days, "periods": self.periods},
            "teachers": self.teachers,
            "groups": self.groups,
            "rooms": self.rooms,
            "subjects": self.subjects,
            "activities": self.activities,
            "locks": [],
            "preferences": self.preferences,
        }


def rule(kind, hard=False, weight=1, max_per_day=None):
    return {"kind": kind, "hard": hard, "weight": weight, "max_per_day": max_per_day}


SCHOOL_PREFS = {
    "avoid_gaps": {"weight": 3, "scope": ["group", "teacher"]},
    "compact_teachers": {"weight": 1},
    "spread_subjects": {"weight": 2, "max_per_day": 2},
    "daily_balance": {"weight": 1},
    "discouraged_weight": 2,
}
UNI_PREFS = {
    "avoid_gaps": {"weight": 2, "scope": ["group"]},
    "compact_teachers": {"weight": 1},
    "spread_subjects": {"weight": 1, "max_per_day": 2},
    "minimize_room_changes": {"weight": 1},
    "discouraged_weight": 2,
}


# ---------------------------------------------------------------- 1. academy

def case1_academia():
    d = Doc("case1_academia", "Academia Aldera — caso simple", ACADEMIA6)
    d.teacher("t_marta", "Marta Ibáñez Soler")
    d.teacher("t_javier", "Javier Pons Arrieta", unavailable=cells(["FRI"], ["P5", "P6"]))
    d.teacher("t_laura", "Laura Cebrián Mota", discouraged=cells(["MON", "WED"], ["P6"]))
    d.group("g_eso", "Refuerzo 4º ESO")
    d.group("g_bach", "Preparación 2º Bachillerato")
    d.room("aula", "Aula principal")
    d.subject("mat", "Matemáticas")
    d.subject("fyq", "Física y Química")
    d.subject("ing", "Inglés")
    d.subject("len", "Lengua Castellana y Literatura")
    d.activity("eso_mat", "g_eso", "mat", "t_marta", 4, room_fixed="aula", supports=[("t_laura", 3)])
    d.activity("eso_fyq", "g_eso", "fyq", "t_marta", 3, room_fixed="aula", supports=[("t_laura", 2)])
    d.activity("eso_ing", "g_eso", "ing", "t_laura", 4, room_fixed="aula")
    d.activity("eso_len", "g_eso", "len", "t_javier", 3, room_fixed="aula")
    d.activity("bach_mat", "g_bach", "mat", "t_marta", 4, room_fixed="aula", supports=[("t_javier", 3)])
    d.activity("bach_fyq", "g_bach", "fyq", "t_marta", 4, room_fixed="aula", supports=[("t_javier", 2)])
    d.activity("bach_ing", "g_bach", "ing", "t_laura", 3, room_fixed="aula")
    d.activity("bach_len", "g_bach", "len", "t_javier", 4, room_fixed="aula")
    d.preferences = {"avoid_gaps": {"weight": 3, "scope": ["group"]},
                     "spread_subjects": {"weight": 2, "max_per_day": 1}, "discouraged_weight": 2}
    d.check((5, 6, 3, 2, 1, 4, 8))
    return d


# ---------------------------------------------------------------- 2. vocational school

def case2_ies():
    d = Doc("case2_ies", "IES Mirador — FP (caso medio)", IES7)
    names = Names(40)
    for k, t in enumerate(["t_mme", "t_rl", "t_som", "t_sor", "t_sr", "t_seg", "t_ing", "t_apoyo"]):
        kw = {}
        if t == "t_ing":
            # Shares her timetable with another school on Thursdays.
            kw["unavailable"] = cells(["THU"], [p["id"] for p in IES7])
        if t == "t_som":
            kw["discouraged"] = cells(["MON", "TUE", "WED", "THU", "FRI"], ["P7"])
        d.teacher(t, names.next(), **kw)
    for g, name in [("smr1a", "1º SMR A"), ("smr1b", "1º SMR B"), ("smr2a", "2º SMR A"), ("smr2b", "2º SMR B")]:
        d.group(g, name)
    d.room("taller", "Taller de Hardware", ["taller"])
    d.room("redes", "Aula de Redes", ["redes"])
    d.room("inf1", "Aula de Informática 1", ["informatica"])
    d.room("inf2", "Aula de Informática 2", ["informatica"])
    d.room("inf3", "Aula de Informática 3", ["informatica"])
    d.room("poli", "Aula Polivalente")
    d.subject("mme", "Montaje y Mantenimiento de Equipos", ["taller"])
    d.subject("rl", "Redes Locales", ["redes"])
    d.subject("som", "Sistemas Operativos Monopuesto", ["informatica"])
    d.subject("sor", "Sistemas Operativos en Red", ["informatica"])
    d.subject("sr", "Servicios en Red", ["informatica"])
    d.subject("seg", "Seguridad Informática", ["informatica"])
    d.subject("ing", "Inglés Técnico")
    for g in ("smr1a", "smr1b"):
        d.activity(g + "_mme", g, "mme", "t_mme", 8, block=2, supports=[("t_apoyo", 4)])
        d.activity(g + "_rl", g, "rl", "t_rl", 8, block=2)
        d.activity(g + "_som", g, "som", "t_som", 6, block=2)
        d.activity(g + "_ing", g, "ing", "t_ing", 3, room_fixed="poli")
    for g in ("smr2a", "smr2b"):
        d.activity(g + "_sor", g, "sor", "t_sor", 8, block=2, supports=[("t_apoyo", 3)])
        d.activity(g + "_sr", g, "sr", "t_sr", 8, block=2)
        d.activity(g + "_seg", g, "seg", "t_seg", 6, block=2)
        d.activity(g + "_ing", g, "ing", "t_ing", 3, room_fixed="poli")
    d.preferences = dict(SCHOOL_PREFS)
    d.check((5, 7, 8, 4, 6, 7, 16))
    return d


# ---------------------------------------------------------------- 3. conservatory

def case3_complejo():
    d = Doc("case3_complejo", "Conservatorio/Facultad — caso complejo", TARDE7)
    every = [day for day, _ in DAYS_ES]
    names = Names(80)
    roles = ["t_arm", "t_con", "t_ana", "t_his", "t_mus", "t_acu", "t_rep", "t_dir", "t_cue", "t_vie", "t_cam", "t_per"]
    extra = {
        # Teaches at another conservatory on Mondays.
        "t_cue": {"unavailable": cells(["MON"], [p["id"] for p in TARDE7])},
        "t_ana": {"discouraged": cells(every, ["P7"])},
        "t_arm": {"rules": [rule("max_per_day", hard=True, max_per_day=4)]},
        "t_dir": {"rules": [rule("avoid_last", weight=2)]},
    }
    for t in roles:
        d.teacher(t, names.next(), **extra.get(t, {}))
    d.group("int1", "1º Interpretación")
    d.group("int2", "2º Interpretación", rules=[rule("max_per_day", hard=True, max_per_day=5)])
    d.group("int3", "3º Interpretación")
    d.group("comp1", "1º Composición")
    d.group("comp2", "2º Composición")
    d.group("musi1", "1º Musicología")
    # The symphony hall holds the Friday evening concerts.
    d.room("sinfonica", "Sala Sinfónica", ["orquesta"], unavailable=cells(["FRI"], ["P5", "P6", "P7"]))
    d.room("aula1", "Aula 1 (piano)", ["piano"])
    d.room("aula2", "Aula 2 (piano)", ["piano"])
    d.room("aula3", "Aula 3 (piano)", ["piano"])
    d.room("camara1", "Aula de Cámara 1", ["camara", "piano"])
    d.room("camara2", "Aula de Cámara 2", ["camara", "piano"])
    d.room("magna", "Aula Magna", ["proyector"])
    d.room("seminario", "Seminario de Musicología", ["proyector"])
    d.room("cabina1", "Cabina de Piano 1", ["piano"])
    d.room("cabina2", "Cabina de Piano 2", ["piano"])
    d.subject("arm", "Armonía", ["piano"])
    d.subject("con", "Contrapunto", ["piano"])
    d.subject("ana", "Análisis Musical", ["piano"])
    d.subject("his", "Historia de la Música", ["proyector"])
    d.subject("orq", "Orquesta", ["orquesta"])
    d.subject("cam", "Música de Cámara", ["camara"])
    d.subject("pia", "Piano Complementario", ["piano"])
    d.subject("acu", "Acústica y Organología", ["proyector"])
    A = d.activity
    A("int1_arm", "int1", "arm", "t_arm", 4, block=2, supports=[("t_ana", 2)])
    A("int1_his", "int1", "his", "t_his", 3)
    A("int1_orq", "int1", "orq", "t_dir", 6, block=3, supports=[("t_cue", 6), ("t_cam", 4), ("t_per", 6)])
    A("int1_pia", "int1", "pia", "t_acu", 2)
    A("int1_acu", "int1", "acu", "t_acu", 2)
    A("int2_arm", "int2", "arm", "t_arm", 4, block=2)
    A("int2_his", "int2", "his", "t_his", 3)
    A("int2_orq", "int2", "orq", "t_dir", 6, block=3, supports=[("t_cue", 6), ("t_vie", 6)])
    A("int2_cam", "int2", "cam", "t_cam", 4, block=2, supports=[("t_acu", 2), ("t_rep", 4)])
    A("int2_pia", "int2", "pia", "t_acu", 2, discouraged=cells(["MON", "WED"], ["P1"]))
    A("int3_ana", "int3", "ana", "t_ana", 4, block=2)
    A("int3_orq", "int3", "orq", "t_dir", 6, block=3, supports=[("t_rep", 4), ("t_vie", 6), ("t_per", 6)])
    A("int3_cam", "int3", "cam", "t_cam", 4, block=2, supports=[("t_rep", 4)])
    A("int3_his", "int3", "his", "t_his", 3, supports=[("t_mus", 3)])
    A("comp1_arm", "comp1", "arm", "t_arm", 4, block=2)
    A("comp1_con", "comp1", "con", "t_con", 4, block=2)
    A("comp1_acu", "comp1", "acu", "t_acu", 2)
    A("comp1_his", "comp1", "his", "t_his", 3)
    A("comp2_con", "comp2", "con", "t_con", 4, block=2)
    A("comp2_ana", "comp2", "ana", "t_con", 4, block=2)
    A("comp2_his", "comp2", "his", "t_mus", 3)
    A("comp2_acu", "comp2", "acu", "t_acu", 2, rules=[rule("avoid_first", hard=True)])
    A("musi1_his", "musi1", "his", "t_mus", 4, block=2)
    A("musi1_acu", "musi1", "acu", "t_mus", 2)
    A("musi1_ana", "musi1", "ana", "t_ana", 3)
    A("musi1_arm", "musi1", "arm", "t_ana", 3, rules=[rule("max_per_day", hard=True, max_per_day=1)])
    d.preferences = {"avoid_gaps": {"weight": 3, "scope": ["group", "teacher"]},
                     "compact_teachers": {"weight": 2},
                     "spread_subjects": {"weight": 2, "max_per_day": 3},
                     "minimize_room_changes": {"weight": 1},
                     "avoid_first_last": {"weight": 1},
                     "discouraged_weight": 3}
    d.check((5, 7, 12, 6, 10, 8, 26))
    return d


# ---------------------------------------------------------------- 4 and 5. small degree, two terms

def case4_universidad(term):
    if term == 1:
        d = Doc("case4_universidad_q1", "Universidad — Grado Informática (1er cuatrimestre)", UNI7)
        subjects = [("prog", "Fundamentos de Programación", ["laboratorio"]), ("calc", "Cálculo", []),
                    ("fc", "Fundamentos de Computadores", ["laboratorio"]), ("alg", "Álgebra Lineal", [])]
        names = Names(120)
    else:
        d = Doc("case4_universidad_q2", "Universidad — Grado Informática (2º cuatrimestre)", UNI7)
        subjects = [("ed", "Estructuras de Datos", ["laboratorio"]), ("est", "Estadística", []),
                    ("tc", "Tecnología de Computadores", ["laboratorio"]), ("md", "Matemática Discreta", [])]
        names = Names(121)
    first, second, third, fourth = [s[0] for s in subjects]
    teachers = ["t1", "t2", "t3", "t4"] + (["t5"] if term == 1 else [])
    for t in teachers:
        kw = {}
        if t == "t2":
            # Associate lecturer: mornings only until 13:30 on Fridays.
            kw["unavailable"] = cells(["FRI"], ["P6", "P7"])
        d.teacher(t, names.next(), **kw)
    d.group("ga", "1º Grupo A")
    d.group("gb", "1º Grupo B")
    d.room("aula01", "Aula 0.1")
    d.room("aula02", "Aula 0.2")
    d.room("lab1", "Laboratorio L1", ["laboratorio"])
    for s, name, feats in subjects:
        d.subject(s, name, feats)
    home = {"ga": "aula01", "gb": "aula02"}

    def act(g, s, t, hours, supports=()):
        fixed = None if d.subjects[[x["id"] for x in d.subjects].index(s)]["features"] else home[g]
        return d.activity("%s_%s" % (g, s), g, s, t, hours, block=2, room_fixed=fixed, supports=supports)

    if term == 1:
        act("ga", first, "t1", 6, supports=[("t5", 6)])
        act("ga", second, "t2", 6, supports=[("t4", 3)])
        act("ga", third, "t3", 6)
        act("ga", fourth, "t4", 6)
        act("gb", first, "t1", 6)
        act("gb", second, "t2", 6, supports=[("t4", 3)])
        act("gb", third, "t3", 6, supports=[("t5", 6)])
    else:
        act("ga", first, "t1", 6, supports=[("t4", 3)])
        act("ga", second, "t2", 6)
        act("ga", third, "t3", 6)
        act("ga", fourth, "t4", 6)
        act("gb", first, "t1", 6, supports=[("t4", 3)])
        act("gb", second, "t2", 6)
        act("gb", third, "t3", 6)
    d.preferences = dict(UNI_PREFS)
    d.check((5, 7, 5 if term == 1 else 4, 2, 3, 4, 7))
    return d


def case5_turnos():
    d = Doc("case5_turnos_intensificacion", "Turnos e intensificación (labs sólo Lun/Mié/Vie)", IES7)
    every = [day for day, _ in DAYS_ES]
    names = Names(140)
    # Morning shift: leaves at 14:00.
    d.teacher("t_manana", names.next(), unavailable=cells(every, ["P7"]))
    d.teacher("t_calidad", names.next(), unavailable=cells(["FRI"], ["P5", "P6", "P7"]))
    d.teacher("t_tarde", names.next(), discouraged=cells(every, ["P1"]))
    d.group("lacc2", "2º Laboratorio de Análisis y Control de Calidad")
    # The laboratory is shared with another centre on Tuesdays and Thursdays.
    d.room("lab", "Laboratorio de Química", ["laboratorio"],
           unavailable=cells(["TUE", "THU"], [p["id"] for p in IES7]))
    d.room("aula12", "Aula 12")
    d.subject("aq", "Análisis Químico", ["laboratorio"])
    d.subject("cal", "Calidad y Seguridad en el Laboratorio")
    d.activity("lacc2_aq", "lacc2", "aq", "t_manana", 12, block=3, supports=[("t_tarde", 6)])
    d.activity("lacc2_cal", "lacc2", "cal", "t_calidad", 12, room_fixed="aula12",
               rules=[rule("max_per_day", weight=2, max_per_day=3)])
    d.activity("lacc2_cal_prac", "lacc2", "cal", "t_tarde", 6, block=2, room_fixed="aula12")
    d.preferences = {"avoid_gaps": {"weight": 2, "scope": ["group"]}, "compact_teachers": {"weight": 1},
                     "discouraged_weight": 2}
    d.check((5, 7, 3, 1, 2, 2, 3))
    return d


# ---------------------------------------------------------------- 7. the first-format demo

def sample():
    periods = [{"id": "H%d" % k, "label": "%dª hora" % k} for k in range(1, 7)]
    d = Doc("sample", "1º/2º FP — Demo", periods, schema=1)
    d.teacher("t1", "Ana Beltrán Roig")
    d.teacher("t2", "Luis Carrasco Vidal")
    d.teacher("t3", "Eva Marín Tormo")
    d.group("fp1", "1º FP")
    d.group("fp2", "2º FP")
    d.room("aula1", "Aula 1")
    d.room("labinf", "Laboratorio de Informática", ["informatica"])
    d.subject("si", "Sistemas Informáticos")
    d.subject("prog", "Programación", ["informatica"])
    d.subject("bd", "Bases de Datos", ["informatica"])
    for g in ("fp1", "fp2"):
        d.activity(g + "_si", g, "si", "t1", 6)
        d.activity(g + "_prog", g, "prog", "t2", 6)
        d.activity(g + "_bd", g, "bd", "t3", 6)
    d.check((5, 6, 3, 2, 2, 3, 6))
    return d


# ---------------------------------------------------------------- 8. primary school

def colegio_primaria():
    d = Doc("colegio_primaria", "CEIP Vereda del Alcor — Primaria (2 líneas)", PRIMARIA)
    every = [day for day, _ in DAYS_ES]
    names = Names(200)
    groups = [("%d%s" % (n, l), "%dº Primaria %s" % (n, l)) for n in range(1, 7) for l in "AB"]
    for k, (g, _) in enumerate(groups):
        d.teacher("tut_" + g, names.next())
    for k in range(1, 4):
        d.teacher("ing%d" % k, names.next())
    d.teacher("ef1", names.next())
    # Coordinates the sports programme on Wednesday mornings.
    d.teacher("ef2", names.next(), unavailable=cells(["WED"], ["P1", "P2"]))
    d.teacher("mus1", names.next())
    d.teacher("mus2", names.next(), discouraged=cells(every, ["P6"]))
    d.teacher("pt", names.next())
    for g, name in groups:
        d.group("g" + g, name)
    for g, name in groups:
        d.room("aula" + g, "Aula " + name.replace(" Primaria", ""))
    d.room("gimnasio", "Gimnasio", ["deporte"])
    d.room("pista", "Pista Polideportiva", ["deporte"])
    d.room("musica", "Aula de Música", ["musica"])
    for s, name, feats in [("len", "Lengua Castellana y Literatura", []), ("mat", "Matemáticas", []),
                           ("cn", "Ciencias de la Naturaleza", []), ("cs", "Ciencias Sociales", []),
                           ("ing", "Lengua Extranjera: Inglés", []), ("ef", "Educación Física", ["deporte"]),
                           ("mus", "Música", ["musica"]), ("pla", "Educación Plástica y Visual", []),
                           ("val", "Valores Sociales y Cívicos", []), ("lec", "Animación a la Lectura", [])]:
        d.subject(s, name, feats)
    # Three English teachers with four groups each, two for PE and two for
    # music and art with six groups each.
    for k, (g, _) in enumerate(groups):
        aula = "aula" + g
        ing, ef, mus = "ing%d" % (k // 4 + 1), "ef%d" % (k // 6 + 1), "mus%d" % (k // 6 + 1)
        tutor = "tut_" + g
        sup = [("pt", 2)] if g[0] in "12" else []
        d.activity("g%s_len" % g, "g" + g, "len", tutor, 6, room_fixed=aula, supports=sup)
        d.activity("g%s_mat" % g, "g" + g, "mat", tutor, 6, room_fixed=aula,
                   supports=[("pt", 2)] if g[0] in "12" else ([("pt", 1)] if g[0] == "3" else []))
        d.activity("g%s_cn" % g, "g" + g, "cn", tutor, 3, room_fixed=aula)
        d.activity("g%s_cs" % g, "g" + g, "cs", tutor, 3, room_fixed=aula)
        d.activity("g%s_ing" % g, "g" + g, "ing", ing, 4, room_fixed=aula)
        d.activity("g%s_ef" % g, "g" + g, "ef", ef, 3, rules=[rule("max_per_day", hard=True, max_per_day=1)])
        d.activity("g%s_mus" % g, "g" + g, "mus", mus, 2)
        d.activity("g%s_pla" % g, "g" + g, "pla", mus, 1, room_fixed=aula)
        d.activity("g%s_val" % g, "g" + g, "val", tutor, 1, room_fixed=aula)
        d.activity("g%s_lec" % g, "g" + g, "lec", tutor, 1, room_fixed=aula)
    d.preferences = {"spread_subjects": {"weight": 2, "max_per_day": 2}, "compact_teachers": {"weight": 1},
                     "daily_balance": {"weight": 1}, "discouraged_weight": 2}
    d.check((5, 7, 20, 12, 15, 10, 120))
    return d


# ---------------------------------------------------------------- 9. large secondary school

IES_SUBJECTS = [
    # id, name, department, room feature
    ("len", "Lengua Castellana y Literatura", "len", None),
    ("mat", "Matemáticas", "mat", None),
    ("ing", "Inglés", "ing", None),
    ("geh", "Geografía e Historia", "geh", None),
    ("byg", "Biología y Geología", "byg", None),
    ("fyq", "Física y Química", "fyq", None),
    ("ef", "Educación Física", "ef", "deporte"),
    ("mus", "Música", "mus", "musica"),
    ("epva", "Educación Plástica, Visual y Audiovisual", "dib", "dibujo"),
    ("tyd", "Tecnología y Digitalización", "tec", "tecnologia"),
    ("fra", "Segunda Lengua Extranjera: Francés", "fra", None),
    ("tut", "Tutoría", None, None),
    ("lat", "Latín", "lat", None),
    ("eco", "Economía y Emprendimiento", "eco", None),
    ("dig", "Digitalización", "tec", "informatica"),
    ("fil", "Filosofía", "fil", None),
    ("hfil", "Historia de la Filosofía", "fil", None),
    ("hes", "Historia de España", "geh", None),
    ("dt", "Dibujo Técnico", "dib", "dibujo"),
    ("fis", "Física", "fyq", "lab_fq"),
    ("qui", "Química", "fyq", "lab_fq"),
    ("bio", "Biología", "byg", "lab_bio"),
    ("matcs", "Matemáticas Aplicadas a las Ciencias Sociales", "mat", None),
    ("hmc", "Historia del Mundo Contemporáneo", "geh", None),
    ("geo", "Geografía", "geh", None),
    ("hart", "Historia del Arte", "geh", None),
    ("mme", "Montaje y Mantenimiento de Equipos", "inf", "taller"),
    ("som", "Sistemas Operativos Monopuesto", "inf", "informatica"),
    ("ao", "Aplicaciones Ofimáticas", "inf", "informatica"),
    ("rl", "Redes Locales", "inf", "redes"),
    ("fol", "Formación y Orientación Laboral", "fol", None),
    ("sor", "Sistemas Operativos en Red", "inf", "informatica"),
    ("seg", "Seguridad Informática", "inf", "informatica"),
    ("sr", "Servicios en Red", "inf", "informatica"),
    ("aw", "Aplicaciones Web", "inf", "informatica"),
    ("eie", "Empresa e Iniciativa Emprendedora", "fol", None),
]

# Subject and weekly sessions of each level; (subject, sessions, block).
IES_LEVELS = [
    ("1º ESO", "e1", "ABCD", [("len", 4), ("mat", 4), ("ing", 4), ("geh", 3), ("byg", 3), ("ef", 2), ("mus", 2),
                              ("epva", 2), ("tyd", 2), ("fra", 2), ("tut", 1)]),
    ("2º ESO", "e2", "ABCD", [("len", 4), ("mat", 4), ("ing", 3), ("geh", 3), ("fyq", 3), ("ef", 2), ("mus", 2),
                              ("epva", 2), ("tyd", 2), ("fra", 2), ("tut", 1)]),
    ("3º ESO", "e3", "ABCD", [("len", 4), ("mat", 4), ("ing", 3), ("geh", 3), ("byg", 2), ("fyq", 2), ("ef", 2),
                              ("mus", 2), ("tyd", 2), ("fra", 2), ("tut", 1)]),
    ("4º ESO", "e4", "ABCD", [("len", 4), ("mat", 4), ("ing", 3), ("geh", 3), ("ef", 2), ("byg", 3), ("fyq", 3),
                              ("lat", 2), ("eco", 2), ("dig", 2), ("fra", 2), ("tut", 1)]),
    ("1º Bachillerato", "b1", "AC", [("len", 3), ("ing", 3), ("fil", 3), ("ef", 2), ("mat", 4), ("fyq", 4),
                                     ("byg", 4), ("dt", 4), ("tut", 1)]),
    ("1º Bachillerato", "b1", "B", [("len", 3), ("ing", 3), ("fil", 3), ("ef", 2), ("lat", 4), ("matcs", 4),
                                    ("eco", 4), ("hmc", 4), ("tut", 1)]),
    ("2º Bachillerato", "b2", "A", [("len", 4), ("ing", 3), ("hes", 3), ("hfil", 3), ("mat", 4), ("fis", 4),
                                    ("qui", 4), ("bio", 4), ("tut", 1)]),
    ("2º Bachillerato", "b2", "B", [("len", 4), ("ing", 3), ("hes", 3), ("hfil", 3), ("lat", 4), ("matcs", 4),
                                    ("geo", 4), ("hart", 4), ("tut", 1)]),
    ("1º SMR", "smr1", "AB", [("mme", 7, 2), ("som", 5), ("ao", 5), ("rl", 7, 2), ("fol", 3), ("tut", 1)]),
    ("2º SMR", "smr2", "AB", [("sor", 7, 2), ("seg", 5), ("sr", 7, 2), ("aw", 5), ("eie", 3), ("tut", 1)]),
]

# Teachers of each department (66 with the two support specialists).
IES_DEPARTMENTS = [("len", 8), ("mat", 8), ("ing", 7), ("fra", 2), ("geh", 6), ("byg", 4), ("fyq", 5), ("ef", 3),
                   ("mus", 2), ("dib", 2), ("tec", 3), ("fil", 1), ("lat", 1), ("eco", 1), ("inf", 10), ("fol", 1)]

# Bachillerato subjects that use a laboratory in the first year too.
IES_LAB = {("b1", "byg"): "lab_bio", ("b1", "fyq"): "lab_fq"}


def ies_completo():
    d = Doc("ies_completo", "IES Camino de Albarda — ESO + Bachillerato + FP", IES7)
    every = [day for day, _ in DAYS_ES]
    names = Names(300)
    dept_of = {s: dep for s, _, dep, _ in IES_SUBJECTS}
    feature_of = {s: f for s, _, _, f in IES_SUBJECTS}
    for s, name, _, f in IES_SUBJECTS:
        d.subject(s, name, [f] if f else [])

    teachers_of = {}
    n = 0
    for dep, count in IES_DEPARTMENTS:
        teachers_of[dep] = []
        for k in range(count):
            n += 1
            tid = "p%02d_%s" % (n, dep)
            kw = {}
            if n % 9 == 0:
                kw["discouraged"] = cells(["FRI"], ["P7"])
            if n % 13 == 0:
                # Department meeting on Monday's first period.
                kw["unavailable"] = cells(["MON"], ["P1"])
            if n % 17 == 0:
                kw["rules"] = [rule("max_per_day", weight=2, max_per_day=5)]
            d.teacher(tid, names.next(), **kw)
            teachers_of[dep].append(tid)
    d.teacher("pt", names.next())
    d.teacher("al", names.next(), unavailable=cells(["FRI"], ["P6", "P7"]))

    groups = []
    for level, prefix, letters, plan in IES_LEVELS:
        for letter in letters:
            groups.append((prefix + letter.lower(), "%s %s" % (level, letter), prefix, plan))
    for g, name, _, _ in groups:
        d.group(g, name, discouraged=cells(every, ["P7"]) if g.startswith("e1") else [])
    for g, name, _, _ in groups:
        d.room("aula_" + g, "Aula " + name)
    for r, name, f in [("lab_bio", "Laboratorio de Ciencias Naturales", "lab_bio"),
                       ("lab_fq", "Laboratorio de Física y Química", "lab_fq"),
                       ("gimnasio", "Gimnasio", "deporte"), ("pista", "Pista Polideportiva", "deporte"),
                       ("musica", "Aula de Música", "musica"), ("plastica", "Aula de Plástica", "dibujo"),
                       ("tecno", "Taller de Tecnología", "tecnologia"),
                       ("info1", "Aula de Informática 1", "informatica"),
                       ("info2", "Aula de Informática 2", "informatica"),
                       ("info3", "Aula de Informática FP", "informatica"),
                       ("taller", "Taller de Sistemas", "taller"), ("redes", "Aula de Redes", "redes")]:
        d.room(r, name, [f])

    # The activities, then their teachers: each department's activities in
    # level order, cut into consecutive runs of about the same load.
    by_dep = {}
    for g, _, prefix, plan in groups:
        for item in plan:
            s, hours = item[0], item[1]
            block = item[2] if len(item) > 2 else 1
            feat = IES_LAB.get((prefix, s)) or feature_of[s]
            a = d.activity("%s_%s" % (g, s), g, s, None, hours, block=block,
                           room_fixed=None if feat else "aula_" + g,
                           room_required=[IES_LAB[(prefix, s)]] if (prefix, s) in IES_LAB else [])
            if dept_of[s]:
                by_dep.setdefault(dept_of[s], []).append(a)
    load = {}
    for dep, acts in by_dep.items():
        staff = teachers_of[dep]
        total = sum(a["hours_per_week"] for a in acts)
        done = 0
        for a in acts:
            # The teacher whose share of the department's hours holds this activity's middle.
            i = min(len(staff) - 1, int((done + a["hours_per_week"] / 2) * len(staff) / total))
            a["teacher"] = staff[i]
            done += a["hours_per_week"]
            load[staff[i]] = load.get(staff[i], 0) + a["hours_per_week"]
    # Tutor: the least loaded teacher among those with the most sessions in the group.
    tutors = set()
    for g, _, _, _ in groups:
        tut = next(a for a in d.activities if a["group"] == g and a["subject"] == "tut")
        mine = {}
        for a in d.activities:
            if a["group"] == g and a["teacher"]:
                mine[a["teacher"]] = mine.get(a["teacher"], 0) + a["hours_per_week"]
        pick = min((t for t in mine if t not in tutors), key=lambda t: (load.get(t, 0) - mine[t], t))
        tut["teacher"] = pick
        tutors.add(pick)
        load[pick] += 1
    # Therapeutic pedagogy and speech support in the first two years.
    for a in d.activities:
        if a["group"][:2] in ("e1",) and a["subject"] in ("len", "mat"):
            d.support(a, "pt", 2)
        elif a["group"][:2] == "e2" and a["subject"] in ("len", "mat"):
            d.support(a, "al", 2 if a["subject"] == "len" else 1)
    # Co-teaching within each department for whoever is below twelve sessions.
    dept = {t: dep for dep, staff in teachers_of.items() for t in staff}

    def candidates(t):
        dep = dept.get(t)
        return [a for a in d.activities if dept_of.get(a["subject"]) == dep] + d.activities

    d.top_up(candidates=candidates)
    d.preferences = dict(SCHOOL_PREFS)
    d.check((5, 7, 66, 25, 37, 36, 249))
    return d


# ---------------------------------------------------------------- 10 to 16. university degrees

def area_candidates(d, areas):
    """Co-teaching candidates of a lecturer: the activities of the other
    subjects of the lecturer's own area (department), nearest course first."""
    area_of = {s: area for area, subjects in areas.items() for s in subjects}
    missing = [x["id"] for x in d.subjects if x["id"] not in area_of]
    if missing:
        raise SystemExit("%s: subjects without an area: %s" % (d.ident, missing))
    course = {a["id"]: int("".join(ch for ch in a["group"] if ch.isdigit())) for a in d.activities}

    def candidates(t):
        mine = [a for a in d.activities if a["teacher"] == t]
        subjects = {a["subject"] for a in mine}
        areas_mine = {area_of[s] for s in subjects}
        courses = {course[a["id"]] for a in mine}
        same = [a for a in d.activities if area_of[a["subject"]] in areas_mine and a["subject"] not in subjects]
        return sorted(same, key=lambda a: (min(abs(course[a["id"]] - c) for c in courses), a["id"]))

    return candidates


def university(ident, name, courses, special_rooms, sizes, areas, days=DAYS_ES, grid=UNI7, english=False, seed=0,
               group_names=None, hours=4, block=2, prefs=UNI_PREFS, teacher_kw=None):
    """Four courses of two groups each (A and B); every subject is taught to
    both groups of its course by one lecturer, in the group's lecture room
    unless it needs a laboratory or workshop. `courses` lists per course the
    subjects as (id, name, features) or (id, name, features, hours, block);
    lecturers co-teach within their `areas` (area -> subject ids)."""
    d = Doc(ident, name, grid, days=days)
    names = Names(seed, english=english)
    group_names = group_names or ["%dº %s" % (c + 1, l) for c in range(4) for l in "AB"]
    gids = ["c%d%s" % (c + 1, l.lower()) for c in range(4) for l in "AB"]
    for k, subjects in enumerate(courses):
        for spec in subjects:
            kw = (teacher_kw or {}).get(spec[0], {})
            d.teacher("prof_" + spec[0], names.next(), **kw)
    for g, gname in zip(gids, group_names):
        d.group(g, gname)
    for g, gname in zip(gids, group_names):
        d.room("aula_" + g, ("Room " if english else "Aula ") + gname)
    for r, rname, feats in special_rooms:
        d.room(r, rname, feats)
    for subjects in courses:
        for spec in subjects:
            d.subject(spec[0], spec[1], spec[2])
    for c, subjects in enumerate(courses):
        for spec in subjects:
            h = spec[3] if len(spec) > 3 else hours
            b = spec[4] if len(spec) > 4 else block
            for g in gids[2 * c:2 * c + 2]:
                d.activity("%s_%s" % (g, spec[0]), g, spec[0], "prof_" + spec[0], h, block=b,
                           room_fixed=None if spec[2] else "aula_" + g)

    d.top_up(candidates=area_candidates(d, areas))
    d.preferences = dict(prefs)
    d.check(sizes)
    return d


def uni_arquitectura():
    proj = ["taller_proyectos"]
    return university(
        "uni_arquitectura", "Escuela de Arquitectura — Grado (1er cuatrimestre)", [
            [("dai", "Dibujo Arquitectónico I", ["dibujo"]), ("gd", "Geometría Descriptiva", ["dibujo"]),
             ("mat", "Matemáticas para la Arquitectura", []), ("fis", "Física de las Construcciones", []),
             ("ia", "Introducción a la Arquitectura", [])],
            [("pa1", "Proyectos Arquitectónicos I", proj, 6, 3), ("ha", "Historia de la Arquitectura", []),
             ("co1", "Construcción I", []), ("es1", "Estructuras I", []),
             ("af", "Análisis de Formas", ["dibujo"])],
            [("pa3", "Proyectos Arquitectónicos III", proj, 6, 3), ("ur1", "Urbanismo I", []),
             ("co3", "Construcción III", []), ("es3", "Estructuras III", []), ("in1", "Instalaciones I", [])],
            [("pa5", "Proyectos Arquitectónicos V", proj, 6, 3), ("ur3", "Urbanismo III", []),
             ("ca", "Composición Arquitectónica", []), ("aa", "Acondicionamiento Ambiental", []),
             ("co5", "Construcción V", []), ("tm", "Taller de Maquetas", ["maquetas"])],
        ], [("dib1", "Aula de Dibujo 1", ["dibujo"]), ("dib2", "Aula de Dibujo 2", ["dibujo"]),
            ("tp1", "Taller de Proyectos 1", proj), ("tp2", "Taller de Proyectos 2", proj),
            ("maq", "Taller de Maquetas", ["maquetas"])],
        (5, 7, 21, 8, 13, 21, 42), {
            "proyectos": ["pa1", "pa3", "pa5"],
            "expresion_grafica": ["dai", "gd", "af", "tm"],
            "construccion": ["fis", "mat", "co1", "co3", "co5", "es1", "es3", "in1", "aa"],
            "composicion": ["ia", "ha", "ur1", "ur3", "ca"]}, seed=400)


def uni_derecho():
    return university(
        "uni_derecho", "Facultad de Derecho — Grado (1er cuatrimestre)", [
            [("rom", "Derecho Romano", []), ("con1", "Derecho Constitucional I", []),
             ("teo", "Teoría del Derecho", ["seminario"]), ("his", "Historia del Derecho", []),
             ("eco", "Economía Política", [])],
            [("civ", "Derecho Civil: Obligaciones y Contratos", []), ("pen1", "Derecho Penal: Parte General", []),
             ("adm1", "Derecho Administrativo I", []), ("dip", "Derecho Internacional Público", []),
             ("con2", "Derecho Constitucional II", [])],
            [("mer1", "Derecho Mercantil I", []), ("pciv", "Derecho Procesal Civil", ["sala_vistas"]),
             ("tra", "Derecho del Trabajo y de la Seguridad Social", []),
             ("fin", "Derecho Financiero y Tributario I", []), ("pen2", "Derecho Penal: Parte Especial", [])],
            [("ppen", "Derecho Procesal Penal", ["sala_vistas"]), ("dipr", "Derecho Internacional Privado", []),
             ("ecl", "Derecho Eclesiástico del Estado", ["seminario"]), ("mer2", "Derecho Mercantil II", []),
             ("pj", "Práctica Jurídica", ["informatica"])],
        ], [("vistas", "Sala de Vistas", ["sala_vistas"]), ("infjur", "Aula de Informática Jurídica", ["informatica"]),
            ("sem1", "Seminario 1", ["seminario"]), ("sem2", "Seminario 2", ["seminario"])],
        (5, 7, 20, 8, 12, 20, 40), {
            "publico": ["con1", "con2", "adm1", "fin", "dip", "ecl"],
            "privado": ["rom", "civ", "mer1", "mer2", "dipr", "tra"],
            "penal_procesal": ["pen1", "pen2", "pciv", "ppen", "pj"],
            "fundamentos": ["teo", "his", "eco"]}, seed=430,
        teacher_kw={"pj": {"unavailable": cells(["MON", "TUE"], ["P1", "P2"])}})


def uni_fisica():
    return university(
        "uni_fisica", "Facultad de Física — Grado (1er cuatrimestre)", [
            [("calc", "Cálculo", []), ("alg", "Álgebra Lineal", []), ("fg1", "Física General I", []),
             ("prog", "Programación", ["informatica"]), ("qg", "Química General", ["lab_quimica"])],
            [("mec", "Mecánica Clásica", []), ("em1", "Electromagnetismo I", []),
             ("mm1", "Métodos Matemáticos I", []), ("te1", "Técnicas Experimentales I", ["lab_fisica"]),
             ("ter", "Termodinámica", [])],
            [("mq1", "Mecánica Cuántica I", []), ("opt", "Óptica", ["lab_optica"]),
             ("fe", "Física Estadística", []), ("ele", "Electrónica", ["lab_electronica"]),
             ("mn", "Métodos Numéricos", ["informatica"])],
            [("fes", "Física del Estado Sólido", []), ("fnp", "Física Nuclear y de Partículas", []),
             ("ast", "Astrofísica", []), ("te4", "Técnicas Experimentales IV", ["lab_fisica"]),
             ("rg", "Relatividad General", [])],
        ], [("lf1", "Laboratorio de Física General 1", ["lab_fisica"]),
            ("lf2", "Laboratorio de Física General 2", ["lab_fisica"]),
            ("lopt", "Laboratorio de Óptica", ["lab_optica"]),
            ("lele", "Laboratorio de Electrónica", ["lab_electronica"]),
            ("lqui", "Laboratorio de Química", ["lab_quimica"]),
            ("inf1", "Aula de Informática 1", ["informatica"]), ("inf2", "Aula de Informática 2", ["informatica"])],
        (5, 7, 20, 8, 15, 20, 40), {
            "matematicas": ["calc", "alg", "mm1", "mn", "prog"],
            "experimental": ["te1", "te4", "opt", "ele", "qg"],
            "teorica": ["fg1", "mec", "em1", "ter", "mq1", "fe"],
            "moderna": ["fes", "fnp", "ast", "rg"]}, seed=460)


def uni_ing_civil():
    return university(
        "uni_ing_civil", "Escuela de Ing. Civil — Grado (1er cuatrimestre)", [
            [("calc", "Cálculo", []), ("alg", "Álgebra", []), ("fis", "Física", ["lab_fisica"]),
             ("eg", "Expresión Gráfica", ["dibujo"]), ("geo", "Geología Aplicada", ["lab_geologia"])],
            [("mec", "Mecánica para Ingenieros", []), ("rm", "Resistencia de Materiales", []),
             ("hid", "Hidráulica", ["lab_hidraulica"]), ("top", "Topografía", ["topografia"]),
             ("mc", "Materiales de Construcción", ["lab_materiales"])],
            [("ce", "Cálculo de Estructuras", []), ("gtc", "Geotecnia", ["lab_geotecnia"]),
             ("it", "Ingeniería del Transporte", []), ("hdr", "Hidrología", []),
             ("ha", "Hormigón Armado", ["lab_materiales"])],
            [("cam", "Caminos y Aeropuertos", []), ("pc", "Puertos y Costas", []),
             ("oh", "Obras Hidráulicas", []), ("em", "Estructuras Metálicas", []),
             ("gpo", "Gestión de Proyectos y Obras", ["informatica"])],
        ], [("lfis", "Laboratorio de Física", ["lab_fisica"]), ("dib", "Aula de Dibujo", ["dibujo"]),
            ("lgeo", "Laboratorio de Geología", ["lab_geologia"]),
            ("lhid", "Laboratorio de Hidráulica", ["lab_hidraulica"]),
            ("gtop", "Gabinete de Topografía", ["topografia"]),
            ("lmat", "Laboratorio de Materiales", ["lab_materiales"]),
            ("lgtc", "Laboratorio de Geotecnia", ["lab_geotecnia"]),
            ("inf1", "Aula de Informática 1", ["informatica"]), ("inf2", "Aula de Informática 2", ["informatica"])],
        (5, 7, 20, 8, 17, 20, 40), {
            "matematicas_fisica": ["calc", "alg", "fis", "mec"],
            "estructuras": ["rm", "ce", "em", "ha", "mc"],
            "hidraulica": ["hid", "hdr", "oh", "pc"],
            "terreno": ["geo", "gtc", "top", "eg"],
            "transporte": ["it", "cam", "gpo"]}, seed=490)


def uni_liberal_arts():
    return university(
        "uni_liberal_arts", "Wrenfield College — Liberal Arts (Fall)", [
            [("wri", "Writing Seminar", []), ("calc", "Calculus I", []),
             ("phil", "Introduction to Philosophy", []), ("chem", "General Chemistry", ["lab"]),
             ("spa1", "Elementary Spanish", ["language_lab"])],
            [("pol", "Classical Political Thought", []), ("stat", "Statistics and Data", ["computers"]),
             ("art", "Survey of Art History", []), ("draw", "Drawing Studio", ["studio"]),
             ("spa2", "Intermediate Spanish", ["language_lab"])],
            [("eth", "Ethics", []), ("ochem", "Organic Chemistry", ["lab"]),
             ("hist", "Modern European History", []), ("thea", "Theatre Workshop", ["stage"]),
             ("micro", "Microeconomics", [])],
            [("thesis", "Senior Thesis Seminar", []), ("env", "Environmental Science", []),
             ("lit", "Literary Theory", []), ("musoc", "Music and Society", []),
             ("dataviz", "Data Visualization", ["computers"])],
        ], [("chemlab", "Chemistry Lab", ["lab"]), ("langlab", "Language Lab", ["language_lab"]),
            ("studio", "Art Studio", ["studio"]), ("blackbox", "Black Box Theater", ["stage"]),
            ("complab", "Computer Lab", ["computers"])],
        (5, 5, 20, 8, 13, 20, 40), {
            "humanities": ["wri", "phil", "pol", "eth", "lit", "thesis"],
            "sciences": ["calc", "chem", "ochem", "env", "stat", "dataviz"],
            "arts": ["art", "draw", "thea", "musoc"],
            "social_sciences": ["hist", "micro"],
            "languages": ["spa1", "spa2"]}, days=DAYS_EN, grid=LIBERAL5, english=True, seed=3,
        group_names=["First-Year A", "First-Year B", "Sophomore A", "Sophomore B", "Junior A", "Junior B",
                     "Senior A", "Senior B"], hours=4, block=1,
        prefs={"avoid_gaps": {"weight": 2, "scope": ["group"]}, "spread_subjects": {"weight": 3, "max_per_day": 1},
               "discouraged_weight": 2},
        teacher_kw={"thesis": {"discouraged": cells(["FRI"], ["B4", "B5"])}})


def uni_medicina():
    return university(
        "uni_medicina", "Facultad de Medicina — Grado (1er cuatrimestre)", [
            [("an1", "Anatomía Humana I", ["diseccion"]), ("bq", "Bioquímica", ["lab_bioquimica"]),
             ("bc", "Biología Celular", ["microscopio"]), ("his", "Histología", ["microscopio"]),
             ("be", "Bioestadística", ["informatica"]), ("psi", "Psicología Médica", ["seminario"])],
            [("an2", "Anatomía Humana II", ["diseccion"]), ("fi1", "Fisiología Humana I", ["lab_fisiologia"]),
             ("fi2", "Fisiología Humana II", ["lab_fisiologia"]), ("gen", "Genética Humana", []),
             ("inm", "Inmunología", []), ("mic", "Microbiología Médica", ["lab_microbiologia"])],
            [("far", "Farmacología", []), ("ap", "Anatomía Patológica", ["microscopio"]),
             ("sem", "Semiología y Propedéutica Clínica", ["simulacion"]), ("rad", "Radiología", []),
             ("epi", "Epidemiología y Salud Pública", ["seminario"]), ("pg", "Patología General", [])],
            [("car", "Cardiología", []), ("neu", "Neumología", []), ("cir", "Cirugía General", ["simulacion"]),
             ("obs", "Obstetricia y Ginecología", ["simulacion"]), ("ped", "Pediatría", []),
             ("eti", "Ética Médica", ["seminario"])],
        ], [("dis1", "Sala de Disección 1", ["diseccion"]), ("dis2", "Sala de Disección 2", ["diseccion"]),
            ("lbq", "Laboratorio de Bioquímica", ["lab_bioquimica"]),
            ("mic1", "Laboratorio de Microscopía 1", ["microscopio"]),
            ("mic2", "Laboratorio de Microscopía 2", ["microscopio"]),
            ("lfi", "Laboratorio de Fisiología", ["lab_fisiologia"]),
            ("lmi", "Laboratorio de Microbiología", ["lab_microbiologia"]),
            ("sim1", "Sala de Simulación Clínica 1", ["simulacion"]),
            ("sim2", "Sala de Simulación Clínica 2", ["simulacion"]),
            ("inf", "Aula de Informática", ["informatica"]),
            ("sc1", "Seminario Clínico 1", ["seminario"]), ("sc2", "Seminario Clínico 2", ["seminario"]),
            ("sc3", "Seminario Clínico 3", ["seminario"])],
        (5, 7, 24, 8, 21, 24, 48), {
            "morfologia": ["an1", "an2", "his", "bc", "ap"],
            "bioquimica_fisiologia": ["bq", "fi1", "fi2", "gen", "inm", "mic", "far"],
            "clinica": ["sem", "rad", "pg", "car", "neu", "cir", "obs", "ped"],
            "salud_publica": ["be", "psi", "epi", "eti"]}, seed=520,
        teacher_kw={"car": {"unavailable": cells(["TUE", "THU"], ["P1", "P2", "P3"])},
                    "cir": {"unavailable": cells(["WED"], ["P1", "P2", "P3", "P4"])}})


def uni_politecnica():
    """Three degrees on one campus: Computer, Industrial and Telecommunication
    Engineering, first and second year, groups A and B; Calculus is common to
    the three first years and Programming to two of them."""
    d = Doc("uni_politecnica", "Escuela Politécnica — 3 grados (campus compartido)", UNI7)
    names = Names(560)
    degrees = [("gii", "Grado en Ingeniería Informática"), ("giti", "Grado en Ingeniería en Tecnologías Industriales"),
               ("git", "Grado en Ingeniería de Tecnologías de Telecomunicación")]
    short = {"gii": "GII", "giti": "GITI", "git": "GIT"}
    subjects = {
        "calc": ("Cálculo", []), "fprog": ("Fundamentos de Programación", ["informatica"]),
        "md": ("Matemática Discreta", []), "fcomp": ("Fundamentos de Computadores", ["electronica"]),
        "emp": ("Empresa", []),
        "fis1": ("Física I", ["lab_fisica"]), "qui": ("Química", ["lab_quimica"]),
        "eg": ("Expresión Gráfica", ["dibujo"]), "algl": ("Álgebra Lineal", []),
        "circ": ("Análisis de Circuitos", ["electronica"]), "fistel": ("Física para Telecomunicación", ["lab_fisica"]),
        "alggeo": ("Álgebra y Geometría", []),
        "edat": ("Estructuras de Datos", ["informatica"]), "so": ("Sistemas Operativos", ["informatica"]),
        "bd": ("Bases de Datos", ["informatica"]), "rc": ("Redes de Computadores", []),
        "is": ("Ingeniería del Software", []),
        "term": ("Termodinámica", []), "mec": ("Mecánica", []), "elt": ("Electrotecnia", ["electrotecnia"]),
        "cm": ("Ciencia de Materiales", ["lab_quimica"]), "tmaq": ("Teoría de Máquinas", ["maquinas"]),
        "sys": ("Señales y Sistemas", []), "ean": ("Electrónica Analógica", ["electronica"]),
        "tcom": ("Teoría de la Comunicación", []), "cem": ("Campos Electromagnéticos", []),
        "rtel": ("Redes Telemáticas", ["informatica"]),
    }
    plan = {
        ("gii", 1): ["calc", "fprog", "md", "fcomp", "emp"],
        ("giti", 1): ["calc", "fis1", "qui", "eg", "algl"],
        ("git", 1): ["calc", "fprog", "circ", "fistel", "alggeo"],
        ("gii", 2): ["edat", "so", "bd", "rc", "is"],
        ("giti", 2): ["term", "mec", "elt", "cm", "tmaq"],
        ("git", 2): ["sys", "ean", "tcom", "cem", "rtel"],
    }
    groups = []
    for year in (1, 2):
        for deg, _ in degrees:
            for letter in "AB":
                groups.append(("%s%d%s" % (deg, year, letter.lower()), "%dº %s %s" % (year, short[deg], letter),
                               deg, year))
    # Calculus has three lecturers (two groups each), Programming two; the
    # other subjects one lecturer for both groups.
    lecturers = {"calc": ["calc1", "calc2", "calc3"], "fprog": ["fprog1", "fprog2"]}
    order = []
    for (deg, year), subs in plan.items():
        for s in subs:
            if s not in order:
                order.append(s)
    for s in order:
        for t in lecturers.get(s, [s]):
            d.teacher("prof_" + t, names.next())
    for g, name, _, _ in groups:
        d.group(g, name)
    for g, name, _, _ in groups:
        d.room("aula_" + g, "Aula " + name)
    for r, name, f in [("linf1", "Laboratorio de Informática 1", "informatica"),
                       ("linf2", "Laboratorio de Informática 2", "informatica"),
                       ("linf3", "Laboratorio de Informática 3", "informatica"),
                       ("lfis1", "Laboratorio de Física 1", "lab_fisica"),
                       ("lfis2", "Laboratorio de Física 2", "lab_fisica"),
                       ("lqui", "Laboratorio de Química", "lab_quimica"),
                       ("lele1", "Laboratorio de Electrónica 1", "electronica"),
                       ("lele2", "Laboratorio de Electrónica 2", "electronica"),
                       ("ldib", "Aula de Dibujo", "dibujo"), ("tmaq", "Taller de Máquinas", "maquinas"),
                       ("lelt", "Laboratorio de Electrotecnia", "electrotecnia")]:
        d.room(r, name, [f])
    for s in order:
        d.subject(s, subjects[s][0], subjects[s][1])
    taught = {}
    for g, _, deg, year in groups:
        for s in plan[(deg, year)]:
            staff = lecturers.get(s, [s])
            k = taught.get(s, 0)
            taught[s] = k + 1
            t = staff[k // 2] if len(staff) > 1 else staff[0]
            d.activity("%s_%s" % (g, s), g, s, "prof_" + t, 4, block=2,
                       room_fixed=None if subjects[s][1] else "aula_" + g)

    d.top_up(candidates=area_candidates(d, {
        "matematicas": ["calc", "md", "algl", "alggeo"],
        "fisica": ["fis1", "fistel", "term", "mec", "cem"],
        "informatica": ["fprog", "fcomp", "edat", "so", "bd", "rc", "is", "rtel"],
        "electronica": ["circ", "ean", "sys", "tcom", "elt"],
        "industrial": ["qui", "eg", "cm", "tmaq", "emp"]}))
    d.preferences = dict(UNI_PREFS)
    d.check((5, 7, 30, 12, 23, 27, 60))
    return d


# ---------------------------------------------------------------- output

def layout(doc):
    """The document as text: one line per element of every list of objects
    (days, periods, teachers, ...), so that the files read and diff well."""
    def value(v, indent):
        pad = " " * indent
        if isinstance(v, dict) and any(isinstance(x, list) and x and isinstance(x[0], dict) for x in v.values()):
            items = ['%s  %s: %s' % (pad, json.dumps(k), value(x, indent + 2)) for k, x in v.items()]
            return "{\n" + ",\n".join(items) + "\n" + pad + "}"
        if isinstance(v, list) and v and isinstance(v[0], dict):
            items = ["%s  %s" % (pad, json.dumps(x, ensure_ascii=False)) for x in v]
            return "[\n" + ",\n".join(items) + "\n" + pad + "]"
        return json.dumps(v, ensure_ascii=False)
    items = ["  %s: %s" % (json.dumps(k), value(v, 2)) for k, v in doc.items()]
    return "{\n" + ",\n".join(items) + "\n}\n"


EXAMPLES = [case1_academia, case2_ies, case3_complejo, lambda: case4_universidad(1), lambda: case4_universidad(2),
            case5_turnos, sample, colegio_primaria, ies_completo, uni_arquitectura, uni_derecho, uni_fisica,
            uni_ing_civil, uni_liberal_arts, uni_medicina, uni_politecnica]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                              "examples")
    os.makedirs(out, exist_ok=True)
    for make in EXAMPLES:
        d = make()
        text = layout(d.document())
        with open(os.path.join(out, d.ident + ".json"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
