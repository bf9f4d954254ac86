<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Logs</name>
    <message>
        <source>Start createModel</source>
        <translation>Start createModel</translation>
    </message>
    <message>
        <source>End createModel</source>
        <translation>End createModel</translation>
    </message>
    <message>
        <source>application Finished called</source>
        <translation>application Finished called</translation>
    </message>
    <message>
        <source>End application Finished called</source>
        <translation>End application Finished called</translation>
    </message>
</context>
</TS>
