''' + line + '''EOF
cmake -S . -B build -DCMAKE_PREFIX_PATH="$HOME/vorn-kit" > /dev/null
cmake --build build > /dev/null
vcard make card --model QB20 > /dev/null
VORN_QUIET=1 VORN_SCU=loopback VORN_CARD=card VORN_KEYS='{wait:500}x' build/line
VORN_QUIET=1 VORN_CARD=card VORN_KEYS='{wait:500}x' build/line || echo "exit $?"
vcard transcript card
```

```text output
exit 1
sent ping, heard ping
sent ping, heard nothing
```

'''
s=s.replace('''## `vorn_add_program`''', add + '''## `vorn_add_program`''',1)
open(p,'w').write(s)
