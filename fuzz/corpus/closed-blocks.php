<?php function a() { } ?>
<?php function b() { }
