; Encoder control file of KIVO's video encoder (quenc -ecl / -batch -ecl).
; The conversion copies this template beside the video script and sets the
; keys it knows in [item] and [file]; every other key keeps its value here.
; Template of the CCE 2.70 encoder settings.
[item]
title=
vid_file0=
vid_file1=
vaf_file=
create_new_vaf=1
vbr_brate_avg=4500
vbr_brate_min=1500
vbr_brate_max=8000
aspect_ratio=2
frame_rate_idx=3
width=720
height=576
vbr_pass=1
progressive=1
offset_line=0
alternate_scan=0
ve_exec_mode=2
resize=0
deinterlace=0
top_first=1
; The encoder's own settings, which the conversion leaves as they are here:
; group of pictures (frames), B-frames between references, intra DC
; precision (8 to 10 bits), scene-change detection, closed groups,
; rate-distortion macroblock decision and trellis quantisation (1 on).
gop_size=12
b_frames=2
intra_dc_precision=8
scene_detection=1
closed_gop=0
rd_decision=1
trellis=1
[file]
name=
encode_first=0
