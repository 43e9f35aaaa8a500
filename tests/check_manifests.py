#!/usr/bin/env python3
"""Checks the Kubernetes manifests of docs/kubernetes/ without a cluster.

Usage: check_manifests.py [--cli FILE] [--demo FILE] [--examples DIR] DIR...

Each DIR is one set of manifests, checked on its own: every object of a known
kind with the fields of the Kubernetes API models (Debian's python3-kubernetes,
when some python3 on PATH has it), ConfigMap keys and volume item paths as the
API server validates them, every ConfigMap, key and claim that a pod names
defined beside it, the Indexed Job's parallelism, completions and SHARDS in
step, the files that the load command and its scenario name among the
ConfigMap's items, copies of the example equal to it, and every option that a
command passes to lumora-pos-cli or lumora-demo-service one that its --help
lists. Prints one line per problem and exits 1 if there is any.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

try:
    import yaml
except ImportError:
    print("check_manifests.py: needs PyYAML (Debian's python3-yaml)")
    sys.exit(77)

API_VERSIONS = {
    "ConfigMap": "v1",
    "PersistentVolumeClaim": "v1",
    "Service": "v1",
    "Job": "batch/v1",
    "Deployment": "apps/v1",
}
# What the API server accepts as a ConfigMap key (IsConfigMapKey).
CONFIGMAP_KEY = re.compile(r"[-._a-zA-Z0-9]+")
HOP = "LUMORA_MANIFEST_CHECK_HOPPED"


def body_of(obj):
    """What an object, or a pod template, holds besides its type, its name and its data."""
    rest = (v for k, v in obj.items() if k not in ("apiVersion", "kind", "metadata", "data"))
    return next(rest, None) or {}


def models():
    """The Kubernetes client's models, from this interpreter or another python3 on PATH."""
    try:
        import kubernetes.client

        return kubernetes.client
    except ImportError:
        pass
    # Debian's python3-kubernetes belongs to Debian's python3, which a python3
    # earlier on PATH (pyenv, a virtual environment) does not see. Shims, being
    # scripts, lead back to an interpreter already tried.
    tried = set(filter(None, os.environ.get(HOP, "").split(os.pathsep)))
    tried.add(os.path.realpath(sys.executable))
    for entry in os.environ.get("PATH", "").split(os.pathsep):
        other = shutil.which("python3", path=entry)
        real = os.path.realpath(other) if other else None
        if not real or real in tried:
            continue
        with open(real, "rb") as f:
            if f.read(4) != b"\x7fELF":
                continue
        os.environ[HOP] = os.pathsep.join(tried | {real})
        os.execv(real, [real, *sys.argv])
    return None


def where(path, key):
    return f"{path}.{key}" if path else key


class Checker:
    def __init__(self, client, cli, demo, examples):
        self.client = client
        self.examples = examples
        self.options = {}
        if cli:
            for command in ("load", "merge"):
                self.options[("lumora-pos-cli", command)] = help_options([cli, command, "--help"])
        if demo:
            self.options[("lumora-demo-service", None)] = help_options([demo, "--help"])

    def check(self, directory):
        self.problems = []
        self.objects = []
        for name in sorted(os.listdir(directory)):
            if not name.endswith(".yaml"):
                continue
            path = os.path.join(directory, name)
            try:
                with open(path, encoding="utf-8") as f:
                    docs = [d for d in yaml.safe_load_all(f) if d is not None]
            except yaml.YAMLError as e:
                self.problems.append(f"{path}: not YAML: {e}")
                continue
            for doc in docs:
                self.object(path, doc)
        if not self.objects:
            self.problems.append(f"{directory}: no manifests")
        self.references()
        return self.problems

    def fail(self, where_, message):
        self.problems.append(f"{where_}: {message}")

    def object(self, path, doc):
        kind = doc.get("kind") if isinstance(doc, dict) else None
        if kind not in API_VERSIONS:
            self.fail(path, f"unknown kind {kind!r}")
            return
        name = (doc.get("metadata") or {}).get("name", "?")
        label = f"{path}: {kind} {name}"
        if doc.get("apiVersion") != API_VERSIONS[kind]:
            self.fail(label, f"apiVersion is {doc.get('apiVersion')!r}, not {API_VERSIONS[kind]!r}")
            return
        self.objects.append((label, doc))
        if self.client:
            self.fields(label, doc, "V1" + kind, "")
            try:
                self.client.ApiClient()._ApiClient__deserialize(doc, "V1" + kind)
            except (ValueError, TypeError) as e:
                self.fail(label, str(e))
        if kind == "ConfigMap":
            for key in doc.get("data") or {}:
                if not CONFIGMAP_KEY.fullmatch(key) or key in (".", "..") or key.startswith(".."):
                    self.fail(label, f"data key {key!r}: a ConfigMap key holds only letters, "
                                     "digits, '-', '_' and '.'")

    def fields(self, label, value, type_name, path):
        """Walks a value against the model's declared fields and types."""
        if type_name.startswith("list["):
            if not isinstance(value, list):
                self.fail(label, f"{path}: a list is expected")
                return
            for i, item in enumerate(value):
                self.fields(label, item, type_name[5:-1], f"{path}[{i}]")
        elif type_name.startswith("dict("):
            if not isinstance(value, dict):
                self.fail(label, f"{path}: a map is expected")
                return
            inner = type_name[type_name.index(",") + 1:-1].strip()
            for key, item in value.items():
                self.fields(label, item, inner, where(path, key))
        elif type_name in ("str", "int", "bool", "float"):
            types = {"str": str, "int": int, "bool": bool, "float": (int, float)}[type_name]
            if not isinstance(value, types) or (type_name == "int" and isinstance(value, bool)):
                self.fail(label, f"{path}: {type_name} expected, not {value!r}")
        elif type_name not in ("object", "datetime", "date"):
            model = getattr(self.client, type_name)
            if not isinstance(value, dict):
                self.fail(label, f"{path}: an object ({type_name}) is expected")
                return
            attributes = {json_name: attr for attr, json_name in model.attribute_map.items()}
            for key, item in value.items():
                if key not in attributes:
                    self.fail(label, f"{where(path, key)}: unknown field")
                else:
                    self.fields(label, item, model.openapi_types[attributes[key]],
                                where(path, key))

    def references(self):
        maps = {d["metadata"]["name"]: d.get("data") or {}
                for _, d in self.objects if d["kind"] == "ConfigMap"}
        claims = {d["metadata"]["name"] for _, d in self.objects
                  if d["kind"] == "PersistentVolumeClaim"}
        jobs = {}
        for label, doc in self.objects:
            if doc["kind"] not in ("Job", "Deployment"):
                continue
            body = body_of(body_of(doc).get("template") or {})
            items = self.volumes(label, body, maps, claims)
            for c in body.get("containers") or []:
                env = {}
                for e in c.get("env") or []:
                    env[e.get("name")] = e.get("value")
                    ref = (e.get("valueFrom") or {}).get("configMapKeyRef")
                    if ref and ref.get("key") not in maps.get(ref.get("name"), {}):
                        self.fail(label, f"env {e.get('name')}: no ConfigMap "
                                         f"{ref.get('name')!r} with the key {ref.get('key')!r}")
                self.commands(label, c, items, maps)
                jobs[doc["metadata"]["name"]] = (label, doc, env)
        self.indexed(jobs)

    def volumes(self, label, body, maps, claims):
        """Checks the pod's volumes; returns the ConfigMap files as path -> text."""
        files = {}
        for v in body.get("volumes") or []:
            claim = (v.get("persistentVolumeClaim") or {}).get("claimName")
            if claim is not None and claim not in claims:
                self.fail(label, f"volume {v.get('name')}: no PersistentVolumeClaim {claim!r}")
            source = v.get("configMap")
            if source is None:
                continue
            data = maps.get(source.get("name"))
            if data is None:
                self.fail(label, f"volume {v.get('name')}: no ConfigMap {source.get('name')!r}")
                continue
            for item in source.get("items") or [{"key": k, "path": k} for k in data]:
                key, path = item.get("key"), item.get("path") or ""
                if key not in data:
                    self.fail(label, f"volume {v.get('name')}: the ConfigMap has no key {key!r}")
                parts = path.split("/")
                if not path or path.startswith("/") or ".." in parts or path.startswith(".."):
                    self.fail(label, f"volume {v.get('name')}: item path {path!r} must be "
                                     "relative and without '..'")
                if path in files:
                    self.fail(label, f"volume {v.get('name')}: item path {path!r} twice")
                files[path] = data.get(key)
        if self.examples:
            for path, text in files.items():
                example = os.path.join(self.examples, path)
                if os.path.isfile(example):
                    with open(example, encoding="utf-8") as f:
                        if f.read() != text:
                            self.fail(label, f"{path} differs from the example's")
        return files

    def commands(self, label, container, files, maps):
        words = list(container.get("command") or []) + list(container.get("args") or [])
        text = "\n".join(str(w) for w in words).replace("\\\n", " ")
        program = os.path.basename(words[0]) if words else ""
        if program == "lumora-demo-service":
            self.known(label, ("lumora-demo-service", None), words[1:])
        for line in text.splitlines():
            for found in re.finditer(r"\blumora-pos-cli\s+(\w+)([^&;|]*)", line):
                command, tokens = found.group(1), found.group(2).split()
                self.known(label, ("lumora-pos-cli", command), tokens)
                for token in tokens:
                    if token.startswith("/config/") and token[8:] not in files:
                        self.fail(label, f"{token}: not among the ConfigMap's items")
                if command == "load" and tokens and tokens[-1].startswith("/config/"):
                    self.scenario(label, files.get(tokens[-1][8:]), files)

    def known(self, label, program, tokens):
        if program not in self.options:
            return
        for token in tokens:
            if token.startswith("--"):
                option = token[2:].split("=", 1)[0]
                if option not in self.options[program]:
                    name = " ".join(p for p in program if p)
                    self.fail(label, f"{token}: not an option of {name} (its --help)")

    def scenario(self, label, text, files):
        try:
            steps = json.loads(text or "")
        except ValueError:
            self.fail(label, "the scenario is not JSON")
            return
        for i, step in enumerate(steps, 1):
            send = step.get("send") if isinstance(step, dict) else None
            if send and send + ".json" not in files:
                self.fail(label, f"scenario step {i} sends {send}, and {send}.json is not "
                                 "among the ConfigMap's items")

    def indexed(self, jobs):
        loads = [(label, doc, env) for label, doc, env in jobs.values()
                 if doc["kind"] == "Job" and body_of(doc).get("completionMode") == "Indexed"]
        for label, doc, env in loads:
            body = body_of(doc)
            counts = {"parallelism": body.get("parallelism"),
                      "completions": body.get("completions"),
                      "SHARDS": int(env["SHARDS"]) if str(env.get("SHARDS")).isdigit() else None}
            if len(set(counts.values())) != 1:
                self.fail(label, "parallelism, completions and SHARDS differ: "
                          + ", ".join(f"{k} {v}" for k, v in counts.items()))
            for other_label, other, other_env in jobs.values():
                if other is doc or other["kind"] != "Job" or "SHARDS" not in other_env:
                    continue
                for name in ("SHARDS", "DURATION"):
                    if other_env.get(name) != env.get(name):
                        self.fail(other_label, f"{name} is {other_env.get(name)!r}, "
                                               f"the load Job's {env.get(name)!r}")


def help_options(command):
    out = subprocess.run(command, capture_output=True, text=True, timeout=10,
                         env={**os.environ, "QT_QPA_PLATFORM": "offscreen"}).stdout
    return set(re.findall(r"^\s+(?:-\w, )?--([\w-]+)", out, re.MULTILINE))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", help="lumora-pos-cli, whose options the commands may use")
    parser.add_argument("--demo", help="lumora-demo-service, likewise")
    parser.add_argument("--examples", help="the example configuration directory")
    parser.add_argument("dirs", nargs="+", metavar="DIR")
    args = parser.parse_args()
    client = models()
    checker = Checker(client, args.cli, args.demo, args.examples)
    problems = 0
    for directory in args.dirs:
        for line in checker.check(directory):
            print(line)
            problems += 1
    if client:
        version = sys.modules["kubernetes"].__version__
        print(f"checked against the Kubernetes API models of python3-kubernetes {version}")
    else:
        print("skipped the Kubernetes API models: no python3 on PATH has the kubernetes "
              "module (Debian's python3-kubernetes)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
