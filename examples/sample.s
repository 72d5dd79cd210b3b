0400: 20        clrp
0401: cd ef     mov   x,#$ef
0403: bd        mov   sp,x
0404: 8f 6c f2  mov   $f2,#$6c
0407: 8f 20 f3  mov   $f3,#$20
040a: 8f 0c f2  mov   $f2,#$0c
040d: 8f 7f f3  mov   $f3,#$7f
0410: 8f 1c f2  mov   $f2,#$1c
0413: 8f 7f f3  mov   $f3,#$7f
0416: cd 00     mov   x,#$00
0418: f5 35 04  mov   a,$0435+x
041b: d5 00 02  mov   $0200+x,a
041e: 3d        inc   x
041f: c8 08     cmp   x,#$08
0421: d0 f5     bne   $0418
0423: e4 f4     mov   a,$f4
0425: f0 fc     beq   $0423
0427: c4 f4     mov   $f4,a
0429: 3f 2e 04  call  $042e
042c: 2f f5     bra   $0423
042e: 8f 4c f2  mov   $f2,#$4c
0431: 8f 01 f3  mov   $f3,#$01
0434: 6f        ret
0435: 10 20     bpl   $0457
0437: 30 40     bmi   $0479
0439: 50 60     bvc   $049b
043b: 70 7f     bvs   $04bc
