<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Logs</name>
    <message>
        <source>Start createModel</source>
        <translation>Modellaufbau beginnt</translation>
    </message>
</context>
</TS>
