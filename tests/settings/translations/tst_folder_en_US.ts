<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>跟随系统</source>
        <translation>Follow system (folder copy)</translation>
    </message>
</context>
</TS>
