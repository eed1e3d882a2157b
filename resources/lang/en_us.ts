<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>LanguageManager</name>
    <message>
        <source>English UnitedStates</source>
        <translation>English UnitedStates</translation>
    </message>
</context>
</TS>
