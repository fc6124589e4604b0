"""Builds the extension module korvane._korvane with CMake from the project's tree.

The package's folder (python/) lives inside the project: CMake is pointed at the folder above it,
and only the module's target is built (optimised, no window, no tests), into the folder where
setuptools expects the extension. KORVANE_BUILD_JOBS sets the parallel jobs (default 2).
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version() -> str:
    """The version in the project's CMakeLists.txt, which the programs print too."""
    try:
        text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    except OSError:
        text = ""
    match = re.search(r"project\(korvane VERSION ([0-9.]+)", text)
    if not match:
        sys.exit(
            f"setup.py: {ROOT} is not the Korvane project's tree: the package is built from "
            "python/ inside it (pip install ./python from the project's folder)"
        )
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name: str, target: str) -> None:
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext: CMakeExtension) -> None:
        output = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake",
            "-S", str(ROOT),
            "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DKORVANE_BUILD_PYTHON=ON",
            "-DKORVANE_BUILD_UI=OFF",
            "-DKORVANE_BUILD_TESTS=OFF",
            "-DKORVANE_BUILD_BENCH=OFF",
            "-DKORVANE_MAN_PAGES=OFF",
            # As the presets build: a few sources at a time, the model's one by one.
            "-DCMAKE_UNITY_BUILD=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
            f"-DCMAKE_LIBRARY_OUTPUT_DIRECTORY={output}",
        ]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        jobs = os.environ.get("KORVANE_BUILD_JOBS", "2")
        subprocess.run(configure, check=True)
        subprocess.run(
            ["cmake", "--build", str(build), "--target", ext.target, "-j", jobs], check=True
        )


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("korvane._korvane", target="_korvane")],
    cmdclass={"build_ext": CMakeBuild},
)
