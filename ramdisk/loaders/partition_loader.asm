; The partition sector of a RAMdisk unit: the loader that starts the active
; partition's boot sector, its messages, four empty partition entries (chipdisk
; fills the first) and the signature. Runs at 0000:7C00 when the unit is booted.
        cpu     8086
        bits    16
        org     0

RELOC_SEG       equ     0x0060          ; where the loader moves itself
BOOT_AT         equ     0x7C00          ; where the boot sector is read to
ENTRIES         equ     0x1BE
ATTEMPTS        equ     5

start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, BOOT_AT
        sti
        mov     ds, ax
        mov     si, sp                  ; DS:SI = 0000:7C00, this sector
        mov     ax, RELOC_SEG
        mov     es, ax
        xor     di, di
        mov     cx, 256
        cld
        rep movsw
        push    es                      ; go on in the copy
        mov     ax, moved
        push    ax
        retf

moved:
        push    cs
        pop     ds
        ; The active entry is the first with indicator 80h; an indicator other
        ; than 0 before it, or any nonzero one after it, spoils the table.
        mov     si, ENTRIES
        mov     cx, 4
.scan:
        mov     al, [si]
        cmp     al, 0x80
        je      .active
        or      al, al
        jnz     invalid
        add     si, 16
        loop    .scan
        mov     si, msg_none
        jmp     fail
.active:
        mov     bx, si
.rest:
        dec     cx
        jz      load
        add     bx, 16
        cmp     byte [bx], 0
        jne     invalid
        jmp     .rest

load:                                   ; DS:SI = the active entry
        mov     bp, ATTEMPTS
.try:
        mov     dx, [si]                ; DL = drive (the indicator, 80h), DH = head
        mov     cx, [si + 2]            ; CL = sector and cylinder bits 8-9, CH = cylinder
        xor     ax, ax
        mov     es, ax
        mov     bx, BOOT_AT
        mov     ax, 0x0201              ; read one sector
        int     0x13
        jnc     .read
        xor     ax, ax                  ; reset the disk and try again
        mov     dl, [si]
        int     0x13
        dec     bp
        jnz     .try
        mov     si, msg_error
        jmp     fail
.read:
        cmp     word [es:BOOT_AT + 0x1FE], 0xAA55
        je      .go
        mov     si, msg_missing
        jmp     fail
.go:
        jmp     0x0000:BOOT_AT          ; DS:SI points at the active entry

invalid:
        mov     si, msg_invalid
fail:
        lodsb
        or      al, al
        jz      halt
        mov     ah, 0x0E
        mov     bx, 0x0007              ; page 0, attribute 7
        int     0x10
        jmp     fail
halt:
        jmp     halt

msg_invalid     db      "Invalid partition table", 0
msg_none        db      13, 10, "No bootable partitions!", 0
msg_error       db      "Error loading ROM-DOS", 0
msg_missing     db      "Missing ROM-DOS", 0

        times   ENTRIES - ($ - $$) db 0
        times   64 db 0                 ; the partition entries
        dw      0xAA55
