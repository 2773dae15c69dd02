<?php
namespace\A\B; NameSpace\c; \A; \A\b; A\B\ C; namespace\ if\x; function\ \if;
$a->class; $a?->list; $a->/* c */class; $a -> # c
  /** d */ function; $a->/*x*/(class); $a::class; $a->$b->c; $a->b\c; $a-> ?->d;
#[Attr(1)] # not [ an attribute
yield from $x; yield
  FROM $y; yield fromx; YIELD FROM(1); yield /**/ from; yield // c
from;
enum E {} enum /* c */ F; enum extends; enum
 implements; enum extendsX; enum \X; Enum G;
&$a; & ...$b; & /* c */ $c; &&$d; &=$e; & $f;
IF ELSEIF Else EndIf exit DIE fn Fn readonly(1) __CLASS__ __halt_COMPILER_x __dir__;
$x ??= $y ?-> z <=> $w ** 2 **= 3 <<= 1 >>= 2 <> 3 !== 4 ... :: \ ? ?? ?-;
