#!/usr/bin/env python3
"""Generates the demo reference data and the simulated demo units.

Reads data/demo/demo_units.py and idl/VxCore.idl, writes:
  data/sql/sqlite/demo-appdata.sql, data/sql/postgresql/demo-appdata.sql
  data/mibs/VANTRELIX-DEMO-MIB.txt
  data/demo/<type>.snmpd.conf        (one per demo unit type)
  data/demo/DemoStructs.inc          (settings-group structures, for C++)

With --example-types it writes only the same reference rows as the
package's example unit types (no demo units, no operator rows):
  data/sql/sqlite/example-types.sql, data/sql/postgresql/example-types.sql

usage: gen-demo-data.py [--out DIR] [--example-types]   (DIR defaults to the source tree)
"""
import argparse
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TYPE_CODE = {"integer": 3, "unsigned": 15, "octet_str": 2}
SNMPD_TYPE = {"long": "integer", "short": "integer", "boolean": "integer",
              "unsigned long": "unsigned", "unsigned short": "unsigned",
              "string": "octet_str", "double": "octet_str"}
PREFIXES = ("str", "ul", "un", "us", "l", "n", "s", "b", "d")


class Fail(Exception):
    pass


def load_source(path):
    scope = {}
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), scope)
    return scope


def parse_idl(path):
    """Settings-group structures in declaration order: name -> (members, table)."""
    text = open(path, encoding="utf-8").read()
    start = text.find("Settings-group structures")
    if start < 0:
        raise Fail("idl: no settings-group section")
    structs = []
    pattern = re.compile(r"struct\s+(\w+)\s*\{([^}]*)\}\s*;", re.S)
    for m in pattern.finditer(text, start):
        name, body = m.group(1), m.group(2)
        table = "one row of a table" in m.group(0).split("\n")[0]
        members = []
        for line in body.split("\n"):
            line = line.split("//")[0].strip()
            if not line:
                continue
            mm = re.match(r"((?:unsigned\s+)?\w+)\s+(\w+)\s*;$", line)
            if not mm:
                raise Fail("idl: cannot read member line %r of %s" % (line, name))
            members.append((re.sub(r"\s+", " ", mm.group(1)), mm.group(2)))
        structs.append((name, members, table))
    return structs


def parse_groups(text):
    groups = []
    for line in text.strip().split("\n"):
        line = line.strip()
        if not line:
            continue
        parts = line.split()
        name, served = parts[0], parts[1]
        readonly, index = False, None
        for p in parts[2:]:
            if p == "T":
                readonly = True
            else:
                index = p
        groups.append(dict(name=name, served=served, readonly=readonly, index=index))
    return groups


def short_member(member):
    for p in PREFIXES:
        if member.startswith(p) and len(member) > len(p) and (member[len(p)].isupper() or member[len(p)].isdigit()):
            member = member[len(p):]
            break
    member = member.replace("_", "")
    return member[0].upper() + member[1:]


# Secrets are stored protected under the machine key of the data root, which
# differs per root: the rows carry them marked, and the loader protects them
# with the key of the root it loads into (as the demo settings do for the
# login password). A row loaded without that step fails visibly instead of
# holding a working secret in clear.
SECRET_COLUMNS = ("COMMUNITY_NAME", "AUTH_PASSWORD", "PRIV_PASSWORD")
PROTECT_AT_LOAD = "protect:"


def protect_at_load(value):
    return PROTECT_AT_LOAD + value if value else value


def sql_text(value):
    return "'" + str(value).replace("'", "''") + "'"


def display_name(name, table):
    if name in table:
        return table[name]
    base = name.replace("_", " ")
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])", " ", base)


class Generator:
    def __init__(self, src, structs):
        self.src = src
        self.structs = {s[0]: s for s in structs}
        self.struct_order = [s[0] for s in structs]
        self.groups = parse_groups(src["GROUPS"])
        self.types = src["UNIT_TYPES"]
        self.type_by_key = {t["key"]: t for t in self.types}
        # A type with a base is served by its base's agent and supports the
        # base's groups and items but those it lists as left out.
        self.agent_types = [t for t in self.types if "base" not in t]
        self.root = src["DEMO_ROOT"]
        self.check()
        # rows of the six abstraction tables
        self.items, self.sub_items, self.oids, self.group_units, self.unit_views = [], [], [], [], []
        self.enum_rows, self.enum_ids = [], {}
        self.overrides = {t["key"]: [] for t in self.agent_types}   # (oid, snmpd type, value, writable)
        self.mib_nodes = []          # text blocks of the MIB module
        self.names = set()
        self.member_oid = {}         # (type key, struct, member) -> OID of a scalar member
        self.struct_rows = {}        # struct -> (types, row count)
        self.group_item = {}         # group id -> item id

    def check(self):
        listed = [g["name"] for g in self.groups]
        dup = {n for n in listed if listed.count(n) > 1}
        if dup:
            raise Fail("groups listed twice: %s" % ", ".join(sorted(dup)))
        missing = [n for n in self.struct_order if n not in listed]
        unknown = [n for n in listed if n not in self.structs]
        if missing or unknown:
            raise Fail("groups and IDL differ: missing %s, unknown %s" % (missing, unknown))
        for g in self.groups:
            table = self.structs[g["name"]][2]
            if table != (g["index"] is not None):
                raise Fail("%s: the IDL %s a table" % (g["name"], "marks it" if table else "does not mark it"))
            if g["served"] not in ("classic", "gen5", "both", "each"):
                raise Fail("%s: served by %s" % (g["name"], g["served"]))

    def enum_id(self, name):
        if name not in self.enum_ids:
            labels = self.src["ENUMERATIONS"][name]
            self.enum_ids[name] = len(self.enum_ids) + 1
            for value, label in labels:
                self.enum_rows.append((self.enum_ids[name], value, label))
        return self.enum_ids[name]

    def member_enum(self, idl_type, member, type_key=None, struct=None):
        if idl_type == "boolean":
            return self.src["BOOLEAN_ENUM"]
        bound = self.src.get("STRUCT_MEMBER_ENUMS", {}).get((struct, member))
        if bound:
            return bound
        own = self.src.get("TYPE_MEMBER_ENUMS", {}).get(type_key, {})
        return own.get(member, self.src["MEMBER_ENUMS"].get(member))

    def type_enum(self, idl_type, member, served, struct=None):
        """The enumeration of a member in a group bound to the types `served`."""
        enums = {self.member_enum(idl_type, member, t, struct) for t in served}
        if len(enums) > 1:
            raise Fail("%s is numbered differently per type: serve its group with 'each'" % member)
        return enums.pop()

    def unique(self, name):
        if len(name) > 64:
            name = name[:64]
        base, n = name, 2
        while name in self.names:
            suffix = str(n)
            name = base[:64 - len(suffix)] + suffix
            n += 1
        self.names.add(name)
        return name

    def value_for(self, struct, k, idl_type, member, row, type_key):
        fixed = self.src["VALUES"].get((struct, member, type_key))
        if fixed is not None:
            return fixed
        enum = self.member_enum(idl_type, member, type_key, struct)
        if enum:
            labels = self.src["ENUMERATIONS"][enum]
            return str(labels[(k + row) % len(labels)][0])
        if idl_type == "long":
            return str(10 * k + row)
        if idl_type == "short":
            return str(k + row)
        if idl_type == "unsigned long":
            return str(1000 * k + row)
        if idl_type == "unsigned short":
            return str(5060 + 10 * k + row) if "Port" in member else str(100 + k + row)
        if idl_type == "double":
            return "%.4f" % ((k - 4) * 0.5 + row)
        # string
        s = short_member(member)
        if "Mask" in s:
            return "255.255.255.0"
        if any(w in s for w in ("Host", "Ip", "Address", "Dns", "Router")) and "Name" not in s:
            return "192.0.2.%d" % (10 * k + row + 1)
        if "Password" in s or "Secret" in s:
            return "demo-secret-%d" % (k + row)
        text = "%s %s" % ("classic" if type_key == "classic" else "gen5", s)
        return text if row == 0 else "%s %d" % (text, row)

    def build(self):
        src = self.src
        item_id = 0
        sub_id = 0
        group_id = 0
        node_next = {}
        views = {t["key"]: [] for t in self.types}     # (index rule, item id)
        group_units = {t["key"]: [] for t in self.types}
        # settings groups, in the order of the IDL for item ids
        order = {g["name"]: g for g in self.groups}
        for g in self.groups:
            name = g["name"]
            _, members, table = self.structs[name]
            item_id += 1
            self.items.append((item_id, "IDL:VxCore/%s:1.0" % name, display_name(name, src["DISPLAY_NAMES"]), 1))
            subs = []
            for k, (idl_type, member) in enumerate(members, 1):
                sub_id += 1
                subs.append(sub_id)
                self.sub_items.append((sub_id, item_id, member, display_name(short_member(member), {}), k))
            if g["served"] == "each":
                # One group per type, in the type's own subtree: the types
                # may number the group's enumerations differently.
                parts = [(t["key"], [t["key"]]) for t in self.agent_types]
            elif g["served"] == "both":
                parts = [("common", ["classic", "gen5"])]
            else:
                parts = [(g["served"], [g["served"]])]
            all_served = [t for _, served in parts for t in served]
            for subtree, served in parts:
                node_next[subtree] = node_next.get(subtree, 0) + 1
                gnode = "%s.1.%d.%d" % (self.root, src["SUBTREES"][subtree], node_next[subtree])
                prefix = {"common": "vxm", "classic": "vxc", "gen5": "vxg"}[subtree]
                gdesc = self.unique(prefix + name.replace("_", ""))
                group_id += 1
                self.group_item[group_id] = item_id
                # index rule and instances
                rule, instances = "", [None]
                if table:
                    kind, _, arg = g["index"].partition("=")
                    column1 = "%s.1.1.1" % gnode
                    if kind == "rows":
                        n = int(arg)
                        rule, instances = "[x+1,%d]" % n, [str(i + 1) for i in range(n)]
                    elif kind == "rule":
                        rule = arg
                        instances = [str(v) for v in eval_literal_rule(arg)]
                    elif kind == "walk":
                        instances = arg.split(",")
                        rule = "%s,0" % column1
                    else:
                        raise Fail("%s: index %s" % (name, g["index"]))
                self.struct_rows[name] = (all_served, len(instances) if table else 0)
                for t in served:
                    views[t].append((rule, item_id))
                    group_units[t].append(group_id)
                # OID rows and MIB objects
                self.mib_group(gdesc, gnode, subtree, name, members, table, instances, g, served)
                for k, (idl_type, member) in enumerate(members, 1):
                    snmpd_type = SNMPD_TYPE[idl_type]
                    ro = g["readonly"] or "Current" in member or member.endswith("Status")
                    code = TYPE_CODE[snmpd_type] * (-1 if ro else 1)
                    oid = "%s.1.1.%d.x" % (gnode, k) if table else "%s.%d.0" % (gnode, k)
                    enum = self.type_enum(idl_type, member, served, name)
                    eid = self.enum_id(enum) if enum else 0
                    default = self.value_for(name, k, idl_type, member, 0, served[0])
                    self.oids.append((group_id, subs[k - 1], oid, code, default, 1, eid))
                    for t in served:
                        if not table:
                            self.member_oid[(t, name, member)] = oid
                        for r, inst in enumerate(instances):
                            value = self.value_for(name, k, idl_type, member, r, t)
                            target = oid if not table else oid.replace("x", inst)
                            self.overrides[t].append((target, snmpd_type, value, not ro))
        # control objects
        cnode = "%s.1.%d" % (self.root, src["SUBTREES"]["control"])
        control_oid = {}
        for cname, node, code, enum, value in src["CONTROL_OBJECTS"]:
            oid = "%s.%d.0" % (cnode, node)
            control_oid[cname] = (oid, enum)
            self.mib_control(cname, cnode, node, enum)
            for t in self.agent_types:
                self.overrides[t["key"]].append((oid, "integer", value, True))
        # other items
        item_by_name = {}
        for it in src["ITEMS"]:
            key = (it["name"], it["kind"])
            if key not in item_by_name:
                item_id += 1
                item_by_name[key] = (item_id, [])
                self.items.append((item_id, it["name"], display_name(it["name"], src["DISPLAY_NAMES"]), it["kind"]))
                for k, row in enumerate(it["rows"], 1):
                    sub_id += 1
                    item_by_name[key][1].append(sub_id)
                    self.sub_items.append((sub_id, item_id, row[0], display_name(row[0], {}), k))
            iid, subs = item_by_name[key]
            if len(subs) != len(it["rows"]):
                raise Fail("%s: definitions differ in their rows" % it["name"])
            group_id += 1
            self.group_item[group_id] = iid
            for k, (sub_name, where, code, value, use) in enumerate(it["rows"]):
                eid = 0
                if where.startswith("control:"):
                    oid, enum = control_oid[where[8:]]
                    eid = self.enum_id(enum) if enum else 0
                elif where.startswith("member:"):
                    sname, member = where[7:].split(".")
                    oid = self.member_oid.get((it["types"][0], sname, member))
                    if oid is None or any(self.member_oid.get((t, sname, member)) != oid for t in it["types"]):
                        raise Fail("%s: %s is no scalar member of every type" % (it["name"], where))
                else:
                    oid = where
                self.oids.append((group_id, subs[k], oid, code, value, use, eid))
            for t in it["types"]:
                views[t].append(("", iid))
                group_units[t].append(group_id)
        for t, markers in src["MARKERS"].items():
            for kind, name in markers:
                key = (name, kind)
                if key not in item_by_name:
                    item_id += 1
                    item_by_name[key] = (item_id, [])
                    self.items.append((item_id, name, display_name(name, src["DISPLAY_NAMES"]), kind))
                views[t].append(("", item_by_name[key][0]))
        for t in self.types:
            if "base" in t:
                left_out = {i[0] for i in self.items if i[1] in t["left_out"]}
                views[t["key"]] = [v for v in views[t["base"]] if v[1] not in left_out]
                group_units[t["key"]] = [g for g in group_units[t["base"]] if self.group_item[g] not in left_out]
            for rule, iid in views[t["key"]]:
                self.unit_views.append((t["unit_id"], rule, iid))
            for gid in group_units[t["key"]]:
                self.group_units.append((gid, t["unit_id"]))

    # ---- MIB module ----
    def mib_syntax(self, idl_type):
        return {"long": "Integer32", "short": "Integer32 (-32768..32767)", "boolean": "Integer32 (0..1)",
                "unsigned long": "Unsigned32", "unsigned short": "Unsigned32 (0..65535)",
                "string": "DisplayString", "double": "DisplayString"}[idl_type]

    def enum_syntax(self, enum):
        """INTEGER with the enumeration's codes, labels made SMI identifiers."""
        names = []
        for value, label in self.src["ENUMERATIONS"][enum]:
            words = re.findall(r"[A-Za-z0-9]+", label)
            first = words[0].lower() if words[0].isupper() else words[0][0].lower() + words[0][1:]
            name = first + "".join(w[0].upper() + w[1:] for w in words[1:])
            names.append("%s(%d)" % (name if name[0].isalpha() else "v" + name, value))
        return "INTEGER { %s }" % ", ".join(names)

    def mib_group(self, gdesc, gnode, subtree, name, members, table, instances, g, served):
        parent = {"common": "vxCommon", "classic": "vxClassic", "gen5": "vxGen5"}[subtree]
        out = ["%s OBJECT IDENTIFIER ::= { %s %s }" % (gdesc, parent, gnode.split(".")[-1])]
        columns = []
        for k, (idl_type, member) in enumerate(members, 1):
            ro = g["readonly"] or "Current" in member or member.endswith("Status")
            desc = self.unique(gdesc + short_member(member))
            enum = self.type_enum(idl_type, member, served, name)
            syntax = self.enum_syntax(enum) if enum else self.mib_syntax(idl_type)
            columns.append((desc, syntax, k, ro, member, idl_type))
        if table:
            tdesc = self.unique(gdesc + "Table")
            edesc = self.unique(gdesc + "Entry")
            etype = edesc[0].upper() + edesc[1:]
            parts = max(len(i.split(".")) for i in instances)
            idx = [self.unique(gdesc + ("Index" if p == 0 else "Index%d" % (p + 1))) for p in range(parts)]
            out.append(object_type(tdesc, "SEQUENCE OF " + etype, "not-accessible",
                                   "Rows of the %s settings group." % name, "%s 1" % gdesc))
            out.append(object_type(edesc, etype, "not-accessible", "One row of the %s settings group." % name,
                                   "%s 1" % tdesc, index=", ".join(idx)))
            seq = ["%s Integer32" % i for i in idx] + \
                  ["%s %s" % (c[0], "INTEGER" if c[1].startswith("INTEGER") else c[1].split(" (")[0]) for c in columns]
            out.append("%s ::= SEQUENCE {\n    %s\n}" % (etype, ",\n    ".join(seq)))
            for p, i in enumerate(idx):
                out.append(object_type(i, "Integer32 (0..2147483647)", "not-accessible",
                                       "Index part %d of a row." % (p + 1), "%s %d" % (edesc, 100 + p)))
            parent_desc = edesc
        else:
            parent_desc = gdesc
        for desc, syntax, k, ro, member, idl_type in columns:
            out.append(object_type(desc, syntax, "read-only" if ro else "read-write",
                                   "Member %s of %s." % (member, name),
                                   "%s %d" % (parent_desc, k)))
        self.mib_nodes.append("\n\n".join(out))

    def mib_control(self, cname, cnode, node, enum):
        desc = self.unique("vx" + cname)
        syntax = self.enum_syntax(enum) if enum else "Integer32"
        self.mib_nodes.append(object_type(desc, syntax, "read-write", "Unit control %s." % cname,
                                          "vxControl %d" % node))

    def mib_text(self):
        src = self.src
        head = """%(name)s DEFINITIONS ::= BEGIN

-- Generated by scripts/gen-demo-data.py from data/demo/demo_units.py; do not edit.

IMPORTS
    MODULE-IDENTITY, OBJECT-TYPE, Integer32, Unsigned32, enterprises
        FROM SNMPv2-SMI
    DisplayString
        FROM SNMPv2-TC;

vantrelix OBJECT IDENTIFIER ::= { enterprises 4935 }

vxDemoMIB MODULE-IDENTITY
    LAST-UPDATED "202501010000Z"
    ORGANIZATION "Fleetwarden Network demo"
    CONTACT-INFO "Fleetwarden Network developers"
    DESCRIPTION  "Settings of the simulated demo units of Fleetwarden Network."
    ::= { vantrelix 20 }

vxDemoObjects OBJECT IDENTIFIER ::= { vxDemoMIB 1 }
vxCommon      OBJECT IDENTIFIER ::= { vxDemoObjects %(common)d }
vxClassic     OBJECT IDENTIFIER ::= { vxDemoObjects %(classic)d }
vxGen5        OBJECT IDENTIFIER ::= { vxDemoObjects %(gen5)d }
vxControl     OBJECT IDENTIFIER ::= { vxDemoObjects %(control)d }
vxDemoModels  OBJECT IDENTIFIER ::= { vxDemoMIB 2 }
""" % dict(name=src["MIB_MODULE_NAME"], **src["SUBTREES"])
        models = []
        for t in self.agent_types:
            last = t["sys_object_id"].split(".")[-1]
            models.append("vxModel%s OBJECT IDENTIFIER ::= { vxDemoModels %s }" % (t["key"].capitalize(), last))
        return head + "\n".join(models) + "\n\n" + "\n\n".join(self.mib_nodes) + "\n\nEND\n"

    # ---- SQL ----
    def sql_text(self, engine, title="Demo reference rows"):
        src = self.src
        lines = ["-- %s of VxFleetwardenAppData (%s)." % (title, engine),
                 "-- Generated by scripts/gen-demo-data.py from data/demo/demo_units.py; do not edit.",
                 "-- One statement per line."]

        def ins(table, columns, rows):
            cols = ", ".join('"%s"' % c for c in columns)
            for row in rows:
                vals = ", ".join(sql_text(v) if isinstance(v, str) else str(v) for v in row)
                lines.append('INSERT INTO "%s" (%s) VALUES (%s);' % (table, cols, vals))

        ins("MIB_VERSION", ["MIB_VERSION_ID", "MIB_DESCRIPTION"], src["MIB_VERSIONS"])
        ins("PRODUCT_IDENTITY", ["PRODUCT_ID", "PRODUCT_NAME", "PRODUCT_DESCRIPTION", "PRODUCT_COMPANY_NAME",
                                 "PRODUCT_MODELE_NAME", "PRODUCT_Type"], src["PRODUCTS"])
        ins("MIB_VERSION_EXCLUDE_OID", ["MIB_VERSION_ID", "MIB_EXCLUDE_OID_ID", "MIB_EXCLUDE_OID"],
            src["MIB_VERSION_EXCLUDE_OIDS"])
        ins("MIB_VERSION_MODULE", ["MIB_VERSION_ID", "MIB_MODULE_ID"], src["MIB_VERSION_MODULES"])
        ins("MIB_MODULE", ["MIB_MODULE_ID", "MODULE_NAME", "MODULE_LOCAL_NAME", "MODULE_SAVE"], src["MIB_MODULES"])
        ins("UNIT_IDENTITY_SNMP_VERSION", ["UNIT_ID", "SNMP_VERSION_ID"],
            [(t["unit_id"], v) for t in self.types for v in t["snmp_versions"]])
        ins("UNIT_IDENTITY", ["UNIT_ID", "MIB_VERSION_ID", "PRODUCT_ID", "SNMP_PREF_ID", "UNIT_DESCRIPTION",
                              "UNIT_DEFAULT_NAME_CONFIG_FILE", "UNIT_FORMAT_CONFIG_FILE", "UNIT_SUPPORTED"],
            [(t["unit_id"], t["mib_version_id"], t["product_id"], t["snmp_pref_id"], t["description"],
              t["default_config_file"], t["config_format"], t["supported"]) for t in self.types])
        pref_columns = ["SNMP_PREF_ID", "REMOTE_PORT", "SNMP_VERSION", "TIMEOUT", "RETRIES",
                        "COMMUNITY_NAME", "MAX_REPETITION", "NON_REPETEARS", "SECURITY_NAME",
                        "CONTEXT_NAME", "AUTH_PROTOCOL", "AUTH_PASSWORD", "PRIV_PROTOCOL",
                        "PRIV_PASSWORD", "SECURITY_LEVEL"]
        ins("SNMP_PREF_GENERAL", pref_columns,
            [tuple(protect_at_load(v) if c in SECRET_COLUMNS else v for c, v in zip(pref_columns, row))
             for row in src["SNMP_PREFS"]])
        ins("SNMP_ABSTRACTION_ENUMERATION", ["SNMP_ABSTRACTION_ENUMERATION_ID", "ENUM_VALUE", "ENUM_STRING"],
            self.enum_rows)
        ins("SNMP_ABSTRACTION_ITEM", ["SNMP_ABSTRACTION_ITEM_ID", "NAME", "DISPLAY_NAME", "TYPE"], self.items)
        ins("SNMP_ABSTRACTION_SUB_ITEM", ["SNMP_ABSTRACTION_SUB_ITEM_ID", "SNMP_ABSTRACTION_ITEM_ID", "NAME",
                                          "DISPLAY_NAME", "ORDER"], self.sub_items)
        ins("SNMP_ABSTRACTION_OID", ["SNMP_ABSTRACTION_GROUP_ID", "SNMP_ABSTRACTION_SUB_ITEM_ID", "OID", "TYPE",
                                     "VALUE", "USE_VALUE", "ID_ENUMERATION"], self.oids)
        ins("SNMP_ABSTRACTION_GROUP_UNIT", ["SNMP_ABSTRACTION_GROUP_ID", "UNIT_ID"], self.group_units)
        ins("SNMP_ABSTRACTION_UNIT_VIEW", ["UNIT_ID", "INDEX_RULE", "SNMP_ABSTRACTION_ITEM_ID"], self.unit_views)
        return "\n".join(lines) + "\n"

    # ---- agent configuration ----
    def agent_text(self, t):
        lines = ["# Simulated %s demo unit (unit type %d): served objects." % (t["key"], t["unit_id"]),
                 "# Generated by scripts/gen-demo-data.py from data/demo/demo_units.py; do not edit.",
                 "# The test fixture reads sysobjectid, sysdescr and override lines.",
                 "sysobjectid %s" % t["sys_object_id"],
                 "sysdescr %s" % t["sys_descr"]]
        for oid, snmpd_type, value, writable in self.overrides[t["key"]]:
            if snmpd_type == "octet_str":
                value = '"%s"' % value
            lines.append("override %s%s %s %s" % ("-rw " if writable else "", oid, snmpd_type, value))
        return "\n".join(lines) + "\n"

    def structs_text(self):
        lines = ["// Settings-group structures of the demo unit types.",
                 "// Generated by scripts/gen-demo-data.py from data/demo/demo_units.py; do not edit.",
                 "// FW_DEMO_STRUCT(name, classic, gen5, rows): rows 0 for a scalar group."]
        for name in self.struct_order:
            served, rows = self.struct_rows[name]
            lines.append("FW_DEMO_STRUCT(%s, %d, %d, %d)" % (name, "classic" in served, "gen5" in served, rows))
        return "\n".join(lines) + "\n"


def object_type(name, syntax, access, description, parent, index=None):
    text = "%s OBJECT-TYPE\n    SYNTAX      %s\n    MAX-ACCESS  %s\n    STATUS      current\n" \
           "    DESCRIPTION \"%s\"\n" % (name, syntax, access, description.replace('"', "'"))
    if index:
        text += "    INDEX       { %s }\n" % index
    return text + "    ::= { %s }" % parent


def eval_literal_rule(rule):
    """Index values of a literal rule [EXPR,N] whose expression uses x, + and *."""
    body = rule.strip()[1:-1]
    expr, count = body.split(",")
    values = []
    for i in range(int(count)):
        e = expr.replace("x", str(i))
        if not re.fullmatch(r"[0-9+*()\- ]+", e):
            raise Fail("rule %s: only + - * and parentheses here" % rule)
        values.append(int(eval(e)))
    return values


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=TOP, help="tree to write into (default: the source tree)")
    parser.add_argument("--source", default=os.path.join(TOP, "data", "demo", "demo_units.py"))
    parser.add_argument("--idl", default=os.path.join(TOP, "idl", "VxCore.idl"))
    parser.add_argument("--example-types", action="store_true",
                        help="write only the example unit types' reference rows")
    args = parser.parse_args()
    try:
        gen = Generator(load_source(args.source), parse_idl(args.idl))
        gen.build()
        out = args.out
        if args.example_types:
            for engine in ("sqlite", "postgresql"):
                write(os.path.join(out, "data", "sql", engine, "example-types.sql"),
                      gen.sql_text(engine, "Example unit types' reference rows"))
            return 0
        for engine in ("sqlite", "postgresql"):
            write(os.path.join(out, "data", "sql", engine, "demo-appdata.sql"), gen.sql_text(engine))
        write(os.path.join(out, "data", "mibs", gen.src["MIB_MODULE_NAME"] + ".txt"), gen.mib_text())
        for t in gen.agent_types:
            write(os.path.join(out, "data", "demo", t["key"] + ".snmpd.conf"), gen.agent_text(t))
        write(os.path.join(out, "data", "demo", "DemoStructs.inc"), gen.structs_text())
    except (Fail, KeyError, ValueError) as e:
        print("gen-demo-data: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
