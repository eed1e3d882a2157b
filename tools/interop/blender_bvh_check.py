# Run inside Blender (blender -b --factory-startup --python blender_bvh_check.py -- ...):
#   check FILE BONES FRAMES   imports a BVH file with Blender's importer; fails unless the
#                             armature has BONES bones and the action FRAMES frames
#   fbx FILE JOINTS FRAMES    imports a binary FBX file with Blender's FBX importer; fails
#                             unless the armature has JOINTS bones that are not end sites
#                             ("EndSite_*") and an action spans FRAMES frames at the file's rate
#   export-rate FILE          imports FILE, then times Blender's BVH exporter on it and prints
#                             "blender_export_frames_per_s <rate>"
#   rate FILE HZ FRAMES       imports a BVH or FBX file; fails unless the scene plays it at HZ
#                             frames a second and its action spans FRAMES frames
#   bone-at FILE BONE FRAME   imports a BVH file and prints "blender_bone_at <x> <y> <z>": the
#                             world position of BONE's head at FRAME (counted from 0)
import builtins
import os
import sys
import tempfile
import time

import bpy

# Debian's Blender 3.4 importer opens files with mode "rU", which Python 3.11 refuses.
_open = builtins.open


def _open_without_u(file, mode="r", *args, **kwargs):
    if isinstance(mode, str) and "U" in mode:
        mode = mode.replace("U", "")
    return _open(file, mode, *args, **kwargs)


builtins.open = _open_without_u


def import_bvh(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_anim.bvh(filepath=path, update_scene_fps=True, update_scene_duration=True)
    arm = next(o for o in bpy.context.scene.objects if o.type == "ARMATURE")
    return arm


def main(argv):
    mode = argv[0]
    if mode == "check":
        path, bones, frames = argv[1], int(argv[2]), int(argv[3])
        arm = import_bvh(path)
        got_bones = len(arm.data.bones)
        action = arm.animation_data.action
        start, end = action.frame_range
        got_frames = int(round(end - start)) + 1
        print("blender_bvh_check %s bones=%d frames=%d" % (os.path.basename(path), got_bones, got_frames))
        if got_bones != bones or got_frames != frames:
            print("expected bones=%d frames=%d" % (bones, frames))
            return 1
        return 0
    if mode == "fbx":
        path, joints, frames = argv[1], int(argv[2]), int(argv[3])
        bpy.ops.wm.read_factory_settings(use_empty=True)
        bpy.ops.import_scene.fbx(filepath=path)
        arm = next(o for o in bpy.context.scene.objects if o.type == "ARMATURE")
        got_joints = len([b for b in arm.data.bones if not b.name.startswith("EndSite_")])
        action = arm.animation_data.action if arm.animation_data else None
        got_frames = 0
        if action:
            start, end = action.frame_range
            fps = bpy.context.scene.render.fps / bpy.context.scene.render.fps_base
            # the action's span in the file's own frames, from the span in the scene's
            frame_time = float(argv[4]) if len(argv) > 4 else 1.0 / fps
            got_frames = int(round((end - start) / fps / frame_time)) + 1
        print("blender_fbx_check %s joints=%d frames=%d" % (os.path.basename(path), got_joints, got_frames))
        if got_joints != joints or got_frames != frames:
            print("expected joints=%d frames=%d" % (joints, frames))
            return 1
        return 0
    if mode == "export-rate":
        path = argv[1]
        arm = import_bvh(path)
        scene = bpy.context.scene
        bpy.context.view_layer.objects.active = arm
        arm.select_set(True)
        out = os.path.join(tempfile.mkdtemp(), "blender_export.bvh")
        t0 = time.perf_counter()
        bpy.ops.export_anim.bvh(filepath=out, frame_start=scene.frame_start, frame_end=scene.frame_end)
        seconds = time.perf_counter() - t0
        frames = scene.frame_end - scene.frame_start + 1
        print("blender_export_frames_per_s %.1f" % (frames / seconds))
        return 0
    if mode == "rate":
        path, hz, frames = argv[1], float(argv[2]), int(argv[3])
        if path.endswith(".fbx"):
            bpy.ops.wm.read_factory_settings(use_empty=True)
            bpy.ops.import_scene.fbx(filepath=path)
            arm = next(o for o in bpy.context.scene.objects if o.type == "ARMATURE")
        else:
            arm = import_bvh(path)
        fps = bpy.context.scene.render.fps / bpy.context.scene.render.fps_base
        start, end = arm.animation_data.action.frame_range
        got_frames = int(round(end - start)) + 1
        print("blender_rate %s fps=%.4f frames=%d" % (os.path.basename(path), fps, got_frames))
        if abs(fps - hz) > 1e-3 * hz or got_frames != frames:
            print("expected fps=%.4f frames=%d" % (hz, frames))
            return 1
        return 0
    if mode == "bone-at":
        path, bone, frame = argv[1], argv[2], int(argv[3])
        arm = import_bvh(path)
        start, _ = arm.animation_data.action.frame_range
        bpy.context.scene.frame_set(int(round(start)) + frame)
        head = arm.matrix_world @ arm.pose.bones[bone].head
        print("blender_bone_at %.4f %.4f %.4f" % (head.x, head.y, head.z))
        return 0
    print("unknown mode " + mode)
    return 2


if __name__ == "__main__":
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    code = main(args)
    sys.stdout.flush()
    os._exit(code)
