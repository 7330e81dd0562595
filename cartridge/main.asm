; ============================================================================
;  ZANDIK test cartridge - main program
;
;  LANTERNS AND MOTHS. A lantern keeper walks up and down the garden wall at
;  the left of the (upright) screen and throws sparks to the right at the
;  moths that flutter up and down the night and drift slowly towards the
;  lamp. A moth that reaches the keeper knocks him over; a round is won when
;  no moth is left, the game is lost with the last life. Between games the
;  title screen alternates with a demo round the keeper plays by himself.
;
;  The program runs everything from the frame NMI; between frames the CPU
;  waits in HALT. The monitor is mounted on its side: the board's X runs down
;  the upright picture and its Y from right to left, so tilemap column 0 is
;  the top row of the picture and tilemap row 29 its leftmost column.
;
;  Assembled with z80asm. Shares the licence of the Zandik project.
; ============================================================================

include 'main.inc'

; ============================================================================
;  0x0000-0x1FFF: the machine. Reset, the frame interrupt, the DIP switches,
;  inputs, coins, the sound queue and the random numbers.
; ============================================================================
            org 0x0000
reset:      di
            ld sp,STACKTOP
            xor a
            ld (LATCH_NMI),a        ; no frame interrupt until the RAM is in order
            ld (LATCH_SND),a
            ld (LATCH_MUTE),a
            jp start

            ds 0x0066 - $, 0xFF
; ---------------------------------------------------------------------------
; The frame interrupt, once per frame at the start of the vertical blank.
; Redrawing a whole screen takes longer than a frame; an NMI that arrives
; while the last frame's work is still running is let go.
nmi:        push af
            ld a,(busy)
            or a
            jr nz,nmi_late
            inc a
            ld (busy),a
            push bc
            push de
            push hl
            push ix
            push iy
            call gameframe
            pop iy
            pop ix
            pop hl
            pop de
            pop bc
            xor a
            ld (busy),a
            pop af
            retn
nmi_late:   ld a,(late)
            inc a
            ld (late),a
            pop af
            retn

; ---------------------------------------------------------------------------
; Power-up and machine reset.
start:
            ; The work RAM survives a reset on this board, and so may the high score.
            ld hl,(signature)
            ld de,0xA55A
            or a
            sbc hl,de
            ld hl,(hiscore)
            ld a,(hiscore+2)
            jr z,start_keep
            ld hl,0x5000            ; 005000 when nothing valid is there
            xor a
start_keep: ld c,a
            ex de,hl                ; D, E, C: the high score to restore
            exx                     ; kept in the shadow set: the stack is in the RAM cleared here
            ld hl,0x8800
            ld de,0x8801
            ld bc,0x07FF
            ld (hl),0
            ldir
            exx
            ld (hiscore),de
            ld a,c
            ld (hiscore+2),a
            ld hl,0xA55A
            ld (signature),hl

            ; Empty tilemap, colour RAM and both sprite banks.
            ld hl,VRAM
            ld de,VRAM+1
            ld bc,0x03FF
            ld (hl),' '
            ldir
            ld hl,CRAM
            ld de,CRAM+1
            ld bc,0x03FF
            ld (hl),0
            ldir
            ld hl,SPRA
            ld de,SPRA+1
            ld bc,0x00FF
            ld (hl),0
            ldir
            ld hl,SPRB
            ld de,SPRB+1
            ld bc,0x00FF
            ld (hl),0
            ldir

            call readdips
            ld hl,0xACE1
            ld (rng),hl
            call drawlabels
            call enterattract

            ld a,1
            ld (LATCH_NMI),a
idle:       halt                    ; all the work happens in the NMI
            jr idle

; ---------------------------------------------------------------------------
; The DIP switches are read once, at reset, as the real board's program does:
; a change shows after the next machine reset.
readdips:
            ld a,(DSW0)
            ld (cfgcoin),a
            and 0x0F
            ld a,0
            jr nz,rd_coin
            inc a                   ; COIN A = 0 is free play
rd_coin:    ld (freeplay),a

            ld a,(DSW1)
            ld (cfgdip),a
            and 0x03
            ld e,a
            ld d,0
            ld hl,livestab
            add hl,de
            ld a,(hl)
            ld (cfglives),a

            ld a,(cfgdip)
            bit 3,a
            ld hl,0x0805            ; 50,000 then every 80,000
            jr nz,rd_bonus
            ld hl,0x0703            ; 30,000 then every 70,000
rd_bonus:   ld (cfgbonus1),hl       ; cfgbonus1, cfgbonusn

            ld a,(cfgdip)           ; difficulty: switch value 7 is the easiest
            rrca
            rrca
            rrca
            rrca
            and 0x07
            ld b,a
            ld a,8
            sub b
            ld (cfglevel),a

            ld a,(cfgdip)
            rlca
            ld a,0
            jr c,rd_demo
            inc a                   ; switch 8 off = demo sounds on
rd_demo:    ld (demosnd),a
            ret

livestab:   db 255, 5, 4, 3

; ---------------------------------------------------------------------------
; One frame of the game.
gameframe:
            ld hl,(frame)
            inc hl
            ld (frame),hl
            call random             ; the generator runs every frame, used or not
            call sendsound
            call readinput
            call coins
            call dispatch
            jp drawhud

dispatch:   ld a,(state)
            add a,a
            ld e,a
            ld d,0
            ld hl,statetab
            add hl,de
            ld a,(hl)
            inc hl
            ld h,(hl)
            ld l,a
            jp (hl)

statetab:   dw doattract, doready, doplay, doclear, dofall, doover, dodemo

; ---------------------------------------------------------------------------
; Inputs. The ports are active low; held and newly pressed bits are kept active high.
readinput:
            ld a,(IN0)
            cpl
            ld b,a
            ld a,(held0)
            cpl
            and b
            ld (press0),a
            ld a,b
            ld (held0),a
            ld a,(IN1)
            cpl
            ld b,a
            ld a,(held1)
            cpl
            and b
            ld (press1),a
            ld a,b
            ld (held1),a
            ret

; ---------------------------------------------------------------------------
; Coins. Each slot has its own coinage; the coin counts towards its next credit.
coins:
            ld a,(press0)
            bit B_COINA,a
            jr z,coins_b
            ld a,(cfgcoin)
            and 0x0F
            ld hl,coinsa
            call coin
coins_b:    ld a,(press0)
            bit B_COINB,a
            ret z
            ld a,(cfgcoin)
            rrca
            rrca
            rrca
            rrca
            and 0x0F
            jr nz,coins_b1
            ld a,0x0F               ; the invalid setting of slot B counts as 1 coin 1 credit
coins_b1:   ld hl,coinsb
            ; fall through

; A = coinage code (0: free play), HL = the slot's coin counter.
coin:       push af
            ld a,SND_COIN
            call sound
            pop af
            or a
            ret z                   ; free play: a coin buys nothing
            push hl
            add a,a
            ld e,a
            ld d,0
            ld hl,cointab
            add hl,de
            ld b,(hl)               ; coins per purchase
            inc hl
            ld c,(hl)               ; credits per purchase
            pop hl
            inc (hl)
            ld a,(hl)
            cp b
            ret c
            ld (hl),0
            ld a,(credits)
            add a,c
            daa
            jr nc,coin_store
            ld a,0x99
coin_store: ld (credits),a
            ret

; coins, credits for each coinage code 0-15 (the DIP sheet's table)
cointab:    db 0,0, 4,3, 4,1, 3,4, 3,2, 3,1, 2,5, 2,3
            db 2,1, 1,7, 1,6, 1,5, 1,4, 1,3, 1,2, 1,1

; ---------------------------------------------------------------------------
; Sound commands wait in a queue and leave one per frame, so that the sound
; board has read each one before the next replaces it.
; A = command.
sound:      push hl
            push bc
            ld c,a
            ld a,(demo)             ; the demo round is silent unless demo sounds are on
            ld b,a
            ld a,(demosnd)
            cpl
            and b
            jr nz,sound_full
            ld a,(sqtail)
            ld b,a
            inc a
            and 7
            ld hl,sqhead
            cp (hl)
            jr z,sound_full         ; eight waiting: drop this one
            ld (sqtail),a
            ld a,b
            add a,sndq & 0xFF
            ld l,a
            ld h,sndq >> 8
            ld (hl),c
sound_full: pop bc
            pop hl
            ret

sendsound:  ld a,(sqtail)
            ld b,a
            ld a,(sqhead)
            cp b
            ret z
            ld c,a
            add a,sndq & 0xFF
            ld l,a
            ld h,sndq >> 8
            ld a,(hl)
            ld (SOUNDCMD),a
            xor a                   ; a rising edge of latch bit 1 interrupts the sound CPU
            ld (LATCH_SND),a
            inc a
            ld (LATCH_SND),a
            ld a,c
            inc a
            and 7
            ld (sqhead),a
            ret

; ---------------------------------------------------------------------------
; Random numbers: a 16-bit xorshift. Returns A; changes HL.
random:     ld hl,(rng)
            ld a,h
            rra
            ld a,l
            rra
            xor h
            ld h,a
            ld a,l
            rra
            ld a,h
            rra
            xor l
            ld l,a
            xor h
            ld h,a
            ld (rng),hl
            ret

; ============================================================================
;  0x2000-0x3FFF: the round logic. The states of a game, the keeper, his
;  sparks, the moths and the score, with the tables of a round.
; ============================================================================
            ds 0x2000 - $, 0xFF
include 'states.inc'
include 'actors.inc'

; ============================================================================
;  0x4000-0x5FFF: the attract mode. The title screen, the garden and the
;  demo round, with their texts and tables.
; ============================================================================
            ds 0x4000 - $, 0xFF
include 'attract.inc'

; ============================================================================
;  0x6000-0x7FFF: text. The printing routines, the score area, the fixed
;  texts and the coinage names.
; ============================================================================
            ds 0x6000 - $, 0xFF
include 'text.inc'
include 'data.inc'

            ds 0x8000 - $, 0xFF
