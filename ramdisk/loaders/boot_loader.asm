; The boot sector of a RAMdisk unit: the BIOS parameter block (chipdisk fills
; 03h-3Dh), the loader that starts the system file, its messages and the
; loader's fields from 1E0h on. Runs at 0000:7C00.
        cpu     8086
        bits    16
        org     0

BOOT_AT         equ     0x7C00
; BIOS parameter block
BPS             equ     0x0B            ; bytes per sector
RESERVED        equ     0x0E
NFATS           equ     0x10
ROOT_ENTRIES    equ     0x11
FAT_SECTORS     equ     0x16
SPT             equ     0x18
HEADS           equ     0x1A
HIDDEN          equ     0x1C
DRIVE           equ     0x24
; the loader's fields
LOAD_AT         equ     0x1E0           ; system file load address (offset, segment)
RELOC           equ     0x1E4           ; scratch offset and the relocation segment
SYS_ENTRY       equ     0x1E8           ; index of the system file's root directory entry
ROOT_SECTOR     equ     0x1EA           ; first root directory sector, 0 = compute
SYS_SECTOR      equ     0x1EC           ; first sector of the system file (32 bits)
SYS_COUNT       equ     0x1F0           ; sectors of the system file to load
SYS_NAME        equ     0x1F1
STACK_TOP       equ     0x600
VEC_1E          equ     0x1E * 4
VEC_21          equ     0x21 * 4
OLD_1E          equ     0x200           ; the old diskette table vector, past the copy

        jmp     short start
        nop
        times   0x3E - ($ - $$) db 0

start:                                  ; copy this sector to the relocation segment
        xor     ax, ax
        mov     ds, ax
        les     di, [BOOT_AT + RELOC]   ; ES = relocation segment, DI = 0
        mov     ax, es
        mov     ss, ax
        mov     sp, STACK_TOP
        mov     si, BOOT_AT
        mov     cx, 256
        cld
        rep movsw
        push    es                      ; go on in the copy at 5Ch
        mov     ax, main
        push    ax
        retf
        times   0x5C - ($ - $$) db 0x90

main:
        ; The diskette parameter table, copied to the stack with 18 sectors
        ; per track and a head settle time of 1; the old vector is kept.
        xor     ax, ax
        mov     es, ax
        mov     bx, VEC_1E
        lds     si, [es:bx]
        mov     [ss:OLD_1E], si
        mov     [ss:OLD_1E + 2], ds
        sub     sp, 12
        mov     di, sp
        push    ss
        pop     es
        mov     cx, 11
        rep movsb
        push    cs
        pop     ds
        sub     di, 11
        mov     byte [di + 4], 18
        mov     byte [di + 9], 1
        xor     ax, ax
        mov     es, ax
        mov     [es:bx], di
        mov     [es:bx + 2], ss
        xor     dx, dx                  ; reset drive 0
        int     0x13

        cmp     word [ROOT_SECTOR], 0
        jne     .known
        mov     al, [NFATS]
        mul     byte [FAT_SECTORS]
        add     ax, [RESERVED]
        add     ax, [HIDDEN]
        mov     [ROOT_SECTOR], ax
        mov     bx, ax
        mov     ax, [ROOT_ENTRIES]
        mov     cx, 32
        mul     cx
        div     word [BPS]
        add     ax, bx
        mov     [SYS_SECTOR], ax
        mov     word [SYS_SECTOR + 2], 0
.known:
        mov     ax, [ROOT_SECTOR]       ; the first root directory sector
        xor     dx, dx
        les     bx, [LOAD_AT]
        call    read_sector
        jc      disk_failure
        mov     al, [SYS_ENTRY]
        mov     ah, 32
        mul     ah
        add     ax, bx
        mov     di, ax
        mov     si, SYS_NAME
        mov     cx, 11
        repe cmpsb
        jne     no_system

        mov     cl, [SYS_COUNT]         ; the system file, a sector at a time
        xor     ch, ch
        mov     ax, [SYS_SECTOR]
        mov     dx, [SYS_SECTOR + 2]
        les     bx, [LOAD_AT]
.next:
        jcxz    .loaded
        push    cx
        push    ax
        push    dx
        call    read_sector
        pop     dx
        pop     ax
        jc      disk_failure
        add     ax, 1
        adc     dx, 0
        push    ax
        mov     ax, [BPS]
        mov     cl, 4
        shr     ax, cl
        mov     di, es
        add     di, ax
        mov     es, di
        pop     ax
        pop     cx
        dec     cx
        jmp     .next
.loaded:
        call    restore_1e
        mov     al, [DRIVE]             ; the boot drive for the system
        mov     [es:VEC_21], al
        mov     word [es:VEC_21 + 2], 0xFFFF
        jmp     far [LOAD_AT]

no_system:
        mov     si, msg_no_system
        jmp     wait_reboot
disk_failure:
        mov     si, msg_failure
wait_reboot:
        lodsb
        or      al, al
        jz      .key
        mov     ah, 0x0E
        mov     bx, 0x0007
        int     0x10
        jmp     wait_reboot
.key:
        xor     ax, ax
        int     0x16
        call    restore_1e
        int     0x19

restore_1e:                             ; leaves ES = 0
        xor     ax, ax
        mov     es, ax
        mov     ax, [OLD_1E]
        mov     [es:VEC_1E], ax
        mov     ax, [OLD_1E + 2]
        mov     [es:VEC_1E + 2], ax
        ret

; Reads sector DX:AX (counted from the start of the unit) to ES:BX; CF on error.
read_sector:
        mov     cx, ax
        mov     ax, dx
        xor     dx, dx
        div     word [SPT]
        xchg    ax, cx
        div     word [SPT]              ; CX:AX = track, DX = sector - 1
        xchg    cx, dx
        inc     cx
        div     word [HEADS]            ; AX = cylinder, DX = head
        mov     dh, dl
        mov     dl, [DRIVE]
        mov     ch, al                  ; cylinder bits 0-7, and 8-9 into CL bits 6-7
        ror     ah, 1
        ror     ah, 1
        and     ah, 0xC0
        or      cl, ah
        mov     ax, 0x0201
        int     0x13
        ret

        times   0x1A3 - ($ - $$) db 0
msg_no_system   db      "No System on Disk", 13, 10, "Press Esc to Reboot", 13, 10, 0
msg_failure     db      "Disk Boot Failure", 13, 10, 0
        times   LOAD_AT - ($ - $$) db 0
        dw      0x0000, 0x0070          ; 1E0h load address
        dw      0                       ; 1E4h scratch
        dw      0x0C00                  ; 1E6h relocation segment
        db      0, 0                    ; 1E8h entry index, 1E9h
        dw      2                       ; 1EAh first root directory sector
        dd      2                       ; 1ECh first sector of the system file
        db      0                       ; 1F0h sectors to load
        db      "IBMBIO  COM"           ; 1F1h
        db      0x00, 0x80              ; 1FCh, 1FDh
        dw      0xAA55
