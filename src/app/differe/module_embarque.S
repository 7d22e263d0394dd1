/* The module's bytes, built into the program file. They are read once, when
   the module is loaded on the first command that needs it; until then none
   of their pages is brought in. .rodata1 follows all other read-only data,
   so they sit past it instead of splitting it, and the 64 KiB alignment on
   both sides keeps them out of the pages the kernel maps around a read of
   nearby data. */

        .section .rodata1,"a",@progbits
        .balign 65536
        .globl velquin_module_debut
        .hidden velquin_module_debut
velquin_module_debut:
        .incbin VELQUIN_MODULE_FICHIER
        .globl velquin_module_fin
        .hidden velquin_module_fin
velquin_module_fin:
        .balign 65536

        .section .note.GNU-stack,"",@progbits
