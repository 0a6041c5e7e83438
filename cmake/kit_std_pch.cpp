// The precompiled standard headers of the kit (kit_std_pch) are made from this empty unit.
