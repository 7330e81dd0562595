; ============================================================================
;  ZANDIK test cartridge - sound program
;
;  The sound board's Z80 drives two AY-3-8910s. The main board writes a
;  command byte and pulls the interrupt line; the interrupt handler reads the
;  byte from chip 0's port A and queues it. The main loop counts laps of the
;  free-running timer on chip 0's port B (one lap per 5,120 clocks) and every
;  six laps, about 58 times a second, starts the queued effects and advances
;  six voices, one per channel. Each voice plays a small script: notes, pitch
;  sweeps, volume decays, noise, the hardware envelope, and the RC filter in
;  front of its channel.
;
;  Assembled with z80asm. Shares the licence of the Zandik project.
; ============================================================================

; ------------------------------------------------------------------ hardware
RAM:        equ 0x3000      ; 1 KB
RAMTOP:     equ 0x3400
AY0DATA:    equ 0x4000
AY0ADDR:    equ 0x5000
AY1DATA:    equ 0x6000
AY1ADDR:    equ 0x7000
FILTER:     equ 0x8000      ; a write to 0x8000 + w selects the filters w (12 bits)

AY_MIXER:    equ 7
AY_NOISE:    equ 6
AY_AMP:      equ 8           ; 8, 9, 10
AY_ENVLO:    equ 11
AY_ENVHI:    equ 12
AY_SHAPE:    equ 13
AY_PORTA:    equ 14
AY_PORTB:    equ 15

LAPS:       equ 6           ; timer laps per tick: 6 x 5,120 clocks = 17.2 ms

; ------------------------------------------------------------------ RAM
ay0sel:     equ 0x3000      ; register chip 0's address latch holds for the main loop
mixer0:     equ 0x3001      ; R7 of chip 0 (ports A and B stay inputs)
mixer1:     equ 0x3002      ; R7 of chip 1
filter:     equ 0x3003      ; 2 bytes: the filter word
qhead:      equ 0x3005
qtail:      equ 0x3006
lastlap:    equ 0x3007      ; timer value at the last look
laps:       equ 0x3008
queue:      equ 0x3010      ; 16 commands
voices:     equ 0x3100      ; 6 x VLEN

VLEN:       equ 16
V_ON:       equ 0
V_PC:       equ 1           ; 2 bytes: next script byte
V_WAIT:     equ 3           ; ticks before the script goes on
V_PER:      equ 4           ; 2 bytes: tone period
V_SWEEP:    equ 6           ; 2 bytes: added to the period every tick
V_VOL:      equ 8           ; 0-15, or 16 to follow the envelope
V_DECAY:    equ 9           ; ticks per volume step down (0: steady)
V_DCNT:     equ 10
V_CHIP:     equ 11          ; 0 or 1
V_CH:       equ 12          ; channel 0-2
V_FSHIFT:   equ 13          ; position of this channel's two bits in the filter word

; ------------------------------------------------------------------ script ops
OP_END:     equ 0           ; silence the channel, free the voice
OP_PER:     equ 1           ; lo hi: tone period
OP_VOL:     equ 2           ; v: volume, 16 = envelope
OP_SWEEP:   equ 3           ; lo hi: signed period change per tick
OP_DECAY:   equ 4           ; d: one volume step down every d ticks
OP_WAIT:    equ 5           ; n: play n ticks
OP_MIX:     equ 6           ; m: bit 0 tone, bit 1 noise
OP_NOISE:   equ 7           ; p: noise period of the chip
OP_ENV:     equ 8           ; shape lo hi: the chip's envelope
OP_FILT:    equ 9           ; s: filter selection 0-3 for this channel
OP_NOTE:    equ 10          ; lo hi v n: period, volume, then play n ticks

; Tone periods: f = 1,789,772 / (16 x period).
N_C3: equ 855
N_D3: equ 762
N_E3: equ 679
N_F3: equ 641
N_G3: equ 571
N_A3: equ 508
N_B3: equ 453
N_C4: equ 428
N_D4: equ 381
N_E4: equ 339
N_F4: equ 320
N_G4: equ 285
N_A4: equ 254
N_B4: equ 226
N_C5: equ 214
N_D5: equ 190
N_E5: equ 170
N_F5: equ 160
N_G5: equ 143
N_A5: equ 127
N_B5: equ 113
N_C6: equ 107
N_D6: equ 95
N_E6: equ 85
N_G6: equ 71

; ============================================================================
;  0x0000-0x0FFF: start-up, the command interrupt, the main loop, starting
;  effects and the sound chips' registers.
; ============================================================================
            org 0x0000
            di
            ld sp,RAMTOP
            im 1                    ; the board puts 0xFF on the bus: RST 38h
            jp start

            ds 0x0038 - $, 0xFF
; ---------------------------------------------------------------------------
; A command has arrived: take it from chip 0's port A into the queue.
irq:        push af
            push hl
            ld a,AY_PORTA
            ld (AY0ADDR),a
            ld a,(AY0DATA)
            ld h,a
            ld a,(qtail)
            ld l,a
            inc a
            and 15
            push bc
            ld b,a
            ld a,(qhead)
            cp b
            jr z,irq_full
            ld a,b
            ld (qtail),a
            ld a,l
            add a,queue & 0xFF
            ld l,a
            ld a,h
            ld h,queue >> 8
            ld (hl),a
irq_full:   pop bc
            ld a,(ay0sel)           ; the main loop may be between address and data
            ld (AY0ADDR),a
            pop hl
            pop af
            ei
            reti

; ---------------------------------------------------------------------------
start:      ld hl,RAM
            ld de,RAM+1
            ld bc,0x03FF
            ld (hl),0
            ldir
            ; voices 0-2 on chip 0, 3-5 on chip 1
            ld ix,voices
            ld hl,voicecfg
            ld b,6
st_voice:   ld a,(hl)
            ld (ix+V_CHIP),a
            inc hl
            ld a,(hl)
            ld (ix+V_CH),a
            inc hl
            ld a,(hl)
            ld (ix+V_FSHIFT),a
            inc hl
            ld de,VLEN
            add ix,de
            djnz st_voice
            ; all quiet: tones and noises off, ports A and B of chip 0 inputs
            ld a,0x3F
            ld (mixer0),a
            ld c,0
            ld a,AY_MIXER
            ld e,0x3F
            call ayw
            ld a,0xFF
            ld (mixer1),a
            ld c,1
            ld a,AY_MIXER
            ld e,0xFF
            call ayw
            ld hl,0
            call setfilter
            ei

; ---------------------------------------------------------------------------
; Main loop: wait for the timer to come round, tick every LAPS laps.
loop:       ld a,AY_PORTB
            ld (ay0sel),a
            ld (AY0ADDR),a
            ld a,(AY0DATA)
            ld hl,lastlap
            ld b,(hl)
            ld (hl),a
            or a
            jr nz,loop              ; a lap ends where the timer reads 0
            ld a,b
            or a
            jr z,loop               ; still the same 0
            ld hl,laps
            inc (hl)
            ld a,(hl)
            cp LAPS
            jr c,loop
            ld (hl),0
            call commands
            call tickvoices
            jr loop

; ---------------------------------------------------------------------------
; Start the effects of every queued command.
commands:   ld a,(qtail)
            ld b,a
            ld a,(qhead)
            cp b
            ret z
            ld c,a
            add a,queue & 0xFF
            ld l,a
            ld h,queue >> 8
            ld a,(hl)
            push af
            ld a,c
            inc a
            and 15
            ld (qhead),a
            pop af
            call effect
            jr commands

; A = command. Each effect is a list of voice, script pairs ended by 0xFF.
effect:     cp NEFFECTS
            ret nc
            add a,a
            ld e,a
            ld d,0
            ld hl,effects
            add hl,de
            ld a,(hl)
            inc hl
            ld h,(hl)
            ld l,a
ef_next:    ld a,(hl)
            cp 0xFF
            ret z
            inc hl
            ld e,(hl)
            inc hl
            ld d,(hl)
            inc hl
            push hl
            call startvoice
            pop hl
            jr ef_next

; A = voice, DE = script.
startvoice: call voiceix
            ld (ix+V_ON),1
            ld (ix+V_PC),e
            ld (ix+V_PC+1),d
            xor a
            ld (ix+V_WAIT),a
            ld (ix+V_SWEEP),a
            ld (ix+V_SWEEP+1),a
            ld (ix+V_DECAY),a
            ld (ix+V_VOL),a
            ret

; A = voice -> IX. Keeps the other registers.
voiceix:    ld ix,voices
            or a
            ret z
            push de
            push bc
            ld de,VLEN
            ld b,a
vi_loop:    add ix,de
            djnz vi_loop
            pop bc
            pop de
            ret

; ---------------------------------------------------------------------------
; A = register, E = value, C = chip.
ayw:        bit 0,c
            jr nz,ayw1
            ld (ay0sel),a
            ld (AY0ADDR),a
            ld a,e
            ld (AY0DATA),a
            ret
ayw1:       ld (AY1ADDR),a
            ld a,e
            ld (AY1DATA),a
            ret

; chip, channel, place of the channel's bits in the filter word, per voice
voicecfg:   db 0,0,6, 0,1,8, 0,2,10
            db 1,0,0, 1,1,2, 1,2,4

; the script ops by number
ops:        dw op_end, op_per, op_vol, op_sweep, op_decay, op_wait
            dw op_mix, op_noise, op_env, op_filt, op_note

; ============================================================================
;  0x1000-0x1FFF: the voices. Their scripts run here, with the effects.
; ============================================================================
            ds 0x1000 - $, 0xFF
; ---------------------------------------------------------------------------
tickvoices: ld ix,voices
            ld b,6
tv_loop:    push bc
            ld a,(ix+V_ON)
            or a
            call nz,tickvoice
            ld de,VLEN
            add ix,de
            pop bc
            djnz tv_loop
            ret

; One tick of the voice at IX: run its script until it plays, then sound it.
tickvoice:  ld a,(ix+V_WAIT)
            or a
            jr nz,tk_play
            call step
            ld a,(ix+V_ON)
            or a
            ret z
            jr tickvoice
tk_play:    dec (ix+V_WAIT)
            call sound
            ; glide and fade for the next tick
            ld l,(ix+V_PER)
            ld h,(ix+V_PER+1)
            ld e,(ix+V_SWEEP)
            ld d,(ix+V_SWEEP+1)
            add hl,de
            ld a,h
            and 0x0F
            ld h,a
            or l
            jr nz,tk_per
            inc l                   ; period 0 stands for 1 anyway
tk_per:     ld (ix+V_PER),l
            ld (ix+V_PER+1),h
            ld a,(ix+V_DECAY)
            or a
            ret z
            dec (ix+V_DCNT)
            ret nz
            ld (ix+V_DCNT),a
            ld a,(ix+V_VOL)
            or a
            ret z
            cp 16
            ret z                   ; the envelope fades by itself
            dec (ix+V_VOL)
            ret

; Period and volume of the voice at IX to its channel.
sound:      ld c,(ix+V_CHIP)
            ld a,(ix+V_CH)
            add a,a
            ld e,(ix+V_PER)
            push af
            call ayw
            pop af
            inc a
            ld e,(ix+V_PER+1)
            call ayw
            ld a,(ix+V_CH)
            add a,AY_AMP
            ld e,(ix+V_VOL)
            jp ayw

; One script op of the voice at IX.
step:       ld l,(ix+V_PC)
            ld h,(ix+V_PC+1)
            ld a,(hl)
            inc hl
            cp OP_NOTE+1
            jr c,st_op
            xor a                   ; an unknown op ends the script
st_op:      push hl
            add a,a
            ld e,a
            ld d,0
            ld hl,ops
            add hl,de
            ld a,(hl)
            inc hl
            ld h,(hl)
            ld l,a
            ex (sp),hl              ; HL = operands, the op's address on the stack
            ret                     ; to the op; it saves the new PC itself

savepc:     ld (ix+V_PC),l
            ld (ix+V_PC+1),h
            ret

op_end:     ld (ix+V_ON),0
            ld (ix+V_VOL),0
            call sound
            xor a
            jr setmix

op_per:     ld a,(hl)
            ld (ix+V_PER),a
            inc hl
            ld a,(hl)
            ld (ix+V_PER+1),a
            inc hl
            jr savepc

op_vol:     ld a,(hl)
            ld (ix+V_VOL),a
            inc hl
            jr savepc

op_sweep:   ld a,(hl)
            ld (ix+V_SWEEP),a
            inc hl
            ld a,(hl)
            ld (ix+V_SWEEP+1),a
            inc hl
            jr savepc

op_decay:   ld a,(hl)
            ld (ix+V_DECAY),a
            ld (ix+V_DCNT),a
            inc hl
            jr savepc

op_wait:    ld a,(hl)
            ld (ix+V_WAIT),a
            inc hl
            jr savepc

op_mix:     ld a,(hl)
            inc hl
            call savepc
            ; fall through

; A: bit 0 tone on, bit 1 noise on, for the voice's channel.
setmix:     ld d,a
            ld a,(ix+V_CH)
            ld b,a
            ld e,0x09               ; tone and noise disable bits of channel A
            or a
            jr z,sm_placed
sm_shift:   sla e
            djnz sm_shift
sm_placed:  ld hl,mixer0
            ld a,(ix+V_CHIP)
            or a
            jr z,sm_chip
            inc hl
sm_chip:    ld a,e
            cpl
            and (hl)
            ld c,a                  ; both on ...
            bit 0,d
            jr nz,sm_tone
            ld a,e
            and 0x07
            or c
            ld c,a                  ; ... tone off
sm_tone:    bit 1,d
            jr nz,sm_noise
            ld a,e
            and 0x38
            or c
            ld c,a                  ; ... noise off
sm_noise:   ld (hl),c
            ld e,c
            ld c,(ix+V_CHIP)
            ld a,AY_MIXER
            jp ayw

op_noise:   ld e,(hl)
            inc hl
            call savepc
            ld c,(ix+V_CHIP)
            ld a,AY_NOISE
            jp ayw

op_env:     ld c,(ix+V_CHIP)
            ld b,(hl)               ; shape
            inc hl
            ld e,(hl)
            inc hl
            ld a,AY_ENVLO
            call ayw
            ld e,(hl)
            inc hl
            ld a,AY_ENVHI
            call ayw
            call savepc
            ld e,b
            ld a,AY_SHAPE            ; writing the shape restarts the envelope
            jp ayw

op_filt:    ld a,(hl)
            inc hl
            call savepc
            and 3
            ld e,a
            ld d,0
            ld b,(ix+V_FSHIFT)
            ld hl,3
            ld a,b
            or a
            jr z,of_placed
of_shift:   sla e
            rl d
            add hl,hl
            djnz of_shift
of_placed:  ld a,h                  ; clear the channel's two bits, then set them
            cpl
            ld b,a
            ld a,l
            cpl
            ld c,a
            ld hl,(filter)
            ld a,h
            and b
            or d
            ld h,a
            ld a,l
            and c
            or e
            ld l,a
            ; fall through

; HL = filter word.
setfilter:  ld (filter),hl
            ld a,h
            and 0x0F
            or FILTER >> 8
            ld h,a
            ld (hl),0               ; the address is the message, not the data
            ret

op_note:    ld a,(hl)
            ld (ix+V_PER),a
            inc hl
            ld a,(hl)
            ld (ix+V_PER+1),a
            inc hl
            ld a,(hl)
            ld (ix+V_VOL),a
            inc hl
            ld a,(hl)
            ld (ix+V_WAIT),a
            inc hl
            ld a,(ix+V_DECAY)
            ld (ix+V_DCNT),a
            jp savepc

include 'effects.inc'

            ds 0x2000 - $, 0xFF
