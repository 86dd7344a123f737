#!/usr/bin/python3
"""Reads a release layout of the product and says what is wrong with it.

Usage: check-release.py PRODUCT_FOLDER [TRIAL_FOLDER]

PRODUCT_FOLDER holds windows\\ as it goes on the drive's CD unit, policies\\ (the administrative
templates: an .admx and an .adml for each of the client's seven languages, each .adml with a text
for every string the .admx names) and SHA256SUMS; TRIAL_FOLDER the
drive emulator package. Each program must be a 32-bit program of its subsystem (the command-line
tool vqssd.exe a console program, the others GUI programs) with its manifest (the rights it
asks for, the x86 architecture), a version block naming itself and the product's version, and
static imports of KnownDLLs only; the client must carry its own digest. The bridge vendor's
JMUsbDll.dll, when the CD image carries one in windows\\, must be named in the list of accepted
libraries (common/accepted-bridge-libraries.txt, compiled into every program), and the emulator
never is. The same list decides whether a program outside the protected program folder loads the
library beside it; the check says what it holds, and when it is empty that such a program never
does.
"""
import hashlib
import pathlib
import sys
import xml.etree.ElementTree as ElementTree

import pefile

HERE = pathlib.Path(__file__).resolve().parent
PROGRAMS = {
    "VelquoraSSD.exe": "requireAdministrator",
    "VelquoraSSDServer.exe": "requireAdministrator",
    "VelquoraSSD_Clear.exe": "requireAdministrator",
    "VelquoraSSDLauncher.exe": "asInvoker",
    # The command-line tool checks its rights itself: a script meets no elevation prompt.
    "vqssd.exe": "asInvoker",
}
CONSOLE_PROGRAMS = {"vqssd.exe"}
SKIN_FILES = ["res.xml", "main_device.xml", "DeviceItem.xml"]
LANGUAGE_FILES = ["English.ini", "Chinese.ini", "Japan.ini", "Deusce.ini", "France.ini", "Spain.ini", "Italy.ini"]
EMULATOR_FILES = {"JMUsbDll.dll", "bridgesim.exe"}
# The administrative templates, as a PolicyDefinitions folder holds them: one .admx, and one .adml
# for each of the client's seven languages in the folder of its name.
POLICY_TEMPLATE = "VelquoraSSD"
POLICY_LANGUAGES = ["en-US", "zh-CN", "ja-JP", "de-DE", "fr-FR", "es-ES", "it-IT"]
POLICY_NAMESPACE = "{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}"

BRIDGE_LIBRARY = "JMUsbDll.dll"
BRIDGE_LIST = HERE.parent.parent / "common" / "accepted-bridge-libraries.txt"
OWN_DIGEST_MARKER = b"VelquoraOwnSha2:"
RT_MANIFEST = 24
ASSEMBLY_V3 = "{urn:schemas-microsoft-com:asm.v3}"
ASSEMBLY_V1 = "{urn:schemas-microsoft-com:asm.v1}"


def known_dlls():
    lines = (HERE / "known-dlls.txt").read_text().splitlines()
    return {line.strip() for line in lines if line.strip() and not line.startswith("#")}


def accepted_bridge_digests():
    lines = BRIDGE_LIST.read_text().splitlines()
    return {line.strip().lower() for line in lines if line.strip() and not line.startswith("#")}


def report_bridge_list():
    accepted = accepted_bridge_digests()
    if not accepted:
        print(f"{BRIDGE_LIBRARY}: {BRIDGE_LIST.name} names none: the client and vqssd.exe never load a "
              f"{BRIDGE_LIBRARY} beside them outside the program folder, and the set-up copies none from a drive")
    else:
        print(f"{BRIDGE_LIBRARY}: {BRIDGE_LIST.name} names {len(accepted)}: outside the program folder, the client "
              f"and vqssd.exe load a {BRIDGE_LIBRARY} beside them only with one of these digests")


def check_own_digest(path, problems):
    data = bytearray(path.read_bytes())
    first = data.find(OWN_DIGEST_MARKER)
    if first < 0 or data.find(OWN_DIGEST_MARKER, first + 1) >= 0:
        problems.append(f"{path.name}: no single slot for its own digest")
        return
    slot = first + len(OWN_DIGEST_MARKER)
    carried = bytes(data[slot:slot + 32])
    data[slot:slot + 32] = bytes(32)
    if carried != hashlib.sha256(data).digest():
        problems.append(f"{path.name}: does not carry its own digest")


def manifest_of(image):
    if not hasattr(image, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                return image.get_data(data.OffsetToData, data.Size)
    return None


def version_strings(image):
    strings = {}
    for info in getattr(image, "FileInfo", []) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    return strings


def check_program(path, level, problems, versions):
    name = path.name
    image = pefile.PE(str(path))
    if image.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]:
        problems.append(f"{name}: not built for x86 (machine {image.FILE_HEADER.Machine:#x})")
    if image.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE:
        problems.append(f"{name}: not a PE32 image")
    kind = "console" if name in CONSOLE_PROGRAMS else "GUI"
    subsystem = "IMAGE_SUBSYSTEM_WINDOWS_CUI" if kind == "console" else "IMAGE_SUBSYSTEM_WINDOWS_GUI"
    if image.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE[subsystem]:
        problems.append(f"{name}: not a {kind} program (subsystem {image.OPTIONAL_HEADER.Subsystem})")

    manifest = manifest_of(image)
    if manifest is None:
        problems.append(f"{name}: no manifest")
    else:
        root = ElementTree.fromstring(manifest)
        levels = [element.get("level") for element in root.iter(f"{ASSEMBLY_V3}requestedExecutionLevel")]
        if levels != [level]:
            problems.append(f"{name}: manifest asks for {levels or 'nothing'}, not {level}")
        if any(element.get("uiAccess", "false") != "false"
               for element in root.iter(f"{ASSEMBLY_V3}requestedExecutionLevel")):
            problems.append(f"{name}: manifest asks for uiAccess")
        for identity in root.iter(f"{ASSEMBLY_V1}assemblyIdentity"):
            architecture = identity.get("processorArchitecture")
            if architecture not in (None, "x86", "*"):
                problems.append(f"{name}: manifest names architecture {architecture}")

    strings = version_strings(image)
    if not strings:
        problems.append(f"{name}: no version block")
    else:
        if strings.get("OriginalFilename") != name:
            problems.append(f"{name}: version block names {strings.get('OriginalFilename')!r}")
        if strings.get("ProductName") != "VELQUORA SSD":
            problems.append(f"{name}: version block names the product {strings.get('ProductName')!r}")
        versions[name] = strings.get("ProductVersion")

    allowed = known_dlls()
    takes_common_controls = manifest is not None and b"Microsoft.Windows.Common-Controls" in manifest
    imports = [entry.dll.decode().lower() for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", [])]
    if not imports:
        problems.append(f"{name}: no import table")
    for dll in imports:
        base = dll.removesuffix(".dll")
        if base in allowed or (base == "comctl32" and takes_common_controls):
            continue
        problems.append(f"{name}: imports {dll}, which is no KnownDLL")
    print(f"{name}: PE32 {kind} x86, {level}, version {strings.get('ProductVersion')}, imports {' '.join(imports)}")


def check_policies(folder, problems):
    policies = folder / "policies"
    expected = {f"{POLICY_TEMPLATE}.admx"} | {f"{language}/{POLICY_TEMPLATE}.adml" for language in POLICY_LANGUAGES}
    present = {str(file.relative_to(policies)) for file in policies.rglob("*") if file.is_file()} if policies.is_dir() else set()
    for relative in sorted(expected - present):
        problems.append(f"policies: {relative} is missing")
    for relative in sorted(present - expected):
        problems.append(f"policies: {relative} is no part of the product")
    named = set()
    admx = policies / f"{POLICY_TEMPLATE}.admx"
    if admx.is_file():
        try:
            root = ElementTree.parse(admx).getroot()
        except ElementTree.ParseError as error:
            problems.append(f"policies: {admx.name} is no XML: {error}")
            return
        for element in root.iter():
            for value in element.attrib.values():
                if value.startswith("$(string.") and value.endswith(")"):
                    named.add(value[len("$(string."):-1])
    for language in POLICY_LANGUAGES:
        adml = policies / language / f"{POLICY_TEMPLATE}.adml"
        if not adml.is_file():
            continue
        try:
            root = ElementTree.parse(adml).getroot()
        except ElementTree.ParseError as error:
            problems.append(f"policies: {language}/{adml.name} is no XML: {error}")
            continue
        strings = {element.get("id") for element in root.iter(f"{POLICY_NAMESPACE}string") if (element.text or "").strip()}
        for missing in sorted(named - strings):
            problems.append(f"policies: {language}/{adml.name} has no text for {missing}")
    print(f"policies: {POLICY_TEMPLATE}.admx with {len(POLICY_LANGUAGES)} languages")


def check_sums(folder, problems):
    sums = folder / "SHA256SUMS"
    if not sums.is_file():
        problems.append(f"{folder.name}: no SHA256SUMS")
        return
    listed = set()
    for line in sums.read_text().splitlines():
        digest, _, relative = line.partition("  ")
        listed.add(relative)
        file = folder / relative
        if not file.is_file() or hashlib.sha256(file.read_bytes()).hexdigest() != digest:
            problems.append(f"{folder.name}: {relative} does not match SHA256SUMS")
    present = {str(file.relative_to(folder)) for file in folder.rglob("*") if file.is_file()} - {"SHA256SUMS"}
    for relative in sorted(present - listed):
        problems.append(f"{folder.name}: {relative} is not in SHA256SUMS")


def check_product(folder, problems):
    windows = folder / "windows"
    expected = set(PROGRAMS)
    expected |= {f"skin/{name}" for name in SKIN_FILES}
    expected |= {f"skin/language/{name}" for name in LANGUAGE_FILES}
    present = {str(file.relative_to(windows)) for file in windows.rglob("*") if file.is_file()}
    for relative in sorted(expected - present):
        problems.append(f"windows: {relative} is missing")
    for relative in sorted(present):
        if relative == BRIDGE_LIBRARY:
            # Added by whoever makes the CD image: the client's set-up copies only a listed one.
            digest = hashlib.sha256((windows / relative).read_bytes()).hexdigest()
            if digest not in accepted_bridge_digests():
                problems.append(f"windows: {relative} is not named in {BRIDGE_LIST.name}")
        elif pathlib.PurePath(relative).name in EMULATOR_FILES:
            problems.append(f"windows: {relative} belongs to the trial package, not to the product")
        elif relative not in expected and not (relative.startswith("skin/images/") and relative.endswith(".png")):
            problems.append(f"windows: {relative} is no part of the product")
    versions = {}
    for program, level in PROGRAMS.items():
        if (windows / program).is_file():
            check_program(windows / program, level, problems, versions)
    if (windows / "VelquoraSSD.exe").is_file():
        check_own_digest(windows / "VelquoraSSD.exe", problems)
    if len(set(versions.values())) > 1:
        problems.append(f"the programs name different versions: {versions}")
    check_policies(folder, problems)
    check_sums(folder, problems)


def check_trial(folder, problems):
    present = {file.name for file in folder.iterdir() if file.is_file()}
    for name in sorted(EMULATOR_FILES - present):
        problems.append(f"trial: {name} is missing")
    for name in sorted(present & set(PROGRAMS)):
        problems.append(f"trial: {name} belongs to the product package")
    if BRIDGE_LIBRARY in present:
        digest = hashlib.sha256((folder / BRIDGE_LIBRARY).read_bytes()).hexdigest()
        if digest in accepted_bridge_digests():
            problems.append(f"trial: the emulator's {BRIDGE_LIBRARY} is named in {BRIDGE_LIST.name}")
    check_sums(folder, problems)


def main(arguments):
    if len(arguments) not in (1, 2):
        print(__doc__, file=sys.stderr)
        return 2
    problems = []
    report_bridge_list()
    check_product(pathlib.Path(arguments[0]), problems)
    if len(arguments) == 2:
        check_trial(pathlib.Path(arguments[1]), problems)
    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        return 1
    print("the release layout is sound")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
